// TypeScriptAndWitness: one type script with the secret input of its run for one transaction.
// Plain value; every function is pure and safe on any thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/vm/vm_state.h"

namespace veltor_cash::protocol::consensus::type_scripts {

struct TypeScriptAndWitness {
  orvik_isa::program::Program program;
  // Read by divine, front first.
  std::vector<lumera::math::BFieldElement> witness_tokens;
  // The initial memory as (address, value) pairs; their order carries no meaning.
  std::vector<std::pair<lumera::math::BFieldElement, lumera::math::BFieldElement>> witness_memory;
  // Taken by merkle_step, front first.
  std::vector<lumera::tip5::Digest> witness_digests;

  friend bool operator==(const TypeScriptAndWitness&, const TypeScriptAndWitness&) = default;

  // `program` with the secret input `nondeterminism`; the memory pairs in ascending address
  // order.
  [[nodiscard]] static TypeScriptAndWitness from_nondeterminism(
      orvik_isa::program::Program program, const orvik_vm::vm::NonDeterminism& nondeterminism);

  // The run's secret input: tokens, digests and the memory pairs (a later pair for the same
  // address wins).
  [[nodiscard]] orvik_vm::vm::NonDeterminism nondeterminism() const;

  // Compact binary form, fields in order: the program's compact binary form; the token count
  // (u64) and the tokens (u64 each); the pair count (u64) and per pair address and value (u64
  // each); the digest count (u64) and the digests (40 bytes each).
  void encode_binary(lumera::BinaryWriter& w) const;
};

}  // namespace veltor_cash::protocol::consensus::type_scripts
