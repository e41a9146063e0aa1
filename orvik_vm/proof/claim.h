// Claim: which program ran (by digest) with which public input and output; the first thing
// every proof's transcript absorbs. Plain value.
#pragma once

#include <cstdint>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "orvik_isa/program/program.h"

namespace orvik_vm::proof {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;

struct Claim {
  Digest program_digest;
  uint32_t version = 0;  // 0 in every claim this system builds
  std::vector<BFieldElement> input;
  std::vector<BFieldElement> output;

  // Version 0, empty input and output, and the program's digest (the variable-length Tip5
  // hash of its words).
  [[nodiscard]] static Claim about_program(const orvik_isa::program::Program& program);

  // [1 + |output|, |output|, output..., 1 + |input|, |input|, input..., version, digest]:
  // 10 + |input| + |output| elements.
  [[nodiscard]] std::vector<BFieldElement> encode() const;

  friend bool operator==(const Claim&, const Claim&) = default;
};

}  // namespace orvik_vm::proof

template <>
struct lumera::math::BFieldCodec<orvik_vm::proof::Claim>
    : lumera::math::BFieldCodecRecord<
          orvik_vm::proof::Claim, &orvik_vm::proof::Claim::program_digest,
          &orvik_vm::proof::Claim::version, &orvik_vm::proof::Claim::input,
          &orvik_vm::proof::Claim::output> {};
