// ProofStream: the Fiat-Shamir transcript of one proof, a Tip5 sponge from which every
// challenge is squeezed and the items the prover emits, in order. Used by one thread, in
// sequence: the order of absorptions and samplings is the transcript.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "lumera/tip5/tip5.h"
#include "orvik_vm/proof_item/proof_item.h"

namespace orvik_vm::proof_stream {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using proof_item::ProofItem;

struct ProofStream {
  // A fresh stream: all sixteen words zero, no items.
  lumera::tip5::Tip5 sponge = lumera::tip5::Tip5::new_variable_length();
  std::vector<ProofItem> items;

  // Absorbs the item's encoding if its kind is absorbed on enqueue (0..3), then appends it.
  void enqueue(ProofItem item);
  // Absorbs the item's encoding whatever its kind; stores nothing.
  void alter_fiat_shamir_state_with(const ProofItem& item);
  // Absorbs `encoding` with padding: every full chunk of 10, then the remaining 0..9
  // elements followed by a one and zeros; floor(n / 10) + 1 permutations.
  void absorb_with_padding(std::span<const BFieldElement> encoding);

  // `count` scalars from ceil(3 count / 10) squeezes.
  [[nodiscard]] std::vector<XFieldElement> sample_scalars(std::size_t count);
  // `count` indices below `upper_bound`, repeats possible. Throws Panic "assertion failed:
  // upper_bound.is_power_of_two()" unless the bound is a power of two, and for a bound above
  // 2^31, which no domain of the prover reaches.
  [[nodiscard]] std::vector<uint32_t> sample_indices(uint64_t upper_bound, std::size_t count);
};

}  // namespace orvik_vm::proof_stream
