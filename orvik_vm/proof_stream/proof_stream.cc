/*
 * Routes items through their encoding and padded absorption into one sponge, which the sampling
 * calls squeeze as well, so a challenge depends on what was absorbed and drawn before it.
 */
#include "orvik_vm/proof_stream/proof_stream.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "lumera/panic.h"

namespace orvik_vm::proof_stream {

using lumera::tip5::Tip5;

void ProofStream::enqueue(ProofItem item) {
  // Comes first because the push_back below moves `item` out.
  if (item.is_absorbed_on_enqueue()) alter_fiat_shamir_state_with(item);
  items.push_back(std::move(item));
}

void ProofStream::alter_fiat_shamir_state_with(const ProofItem& item) {
  absorb_with_padding(item.encode());
}

void ProofStream::absorb_with_padding(std::span<const BFieldElement> encoding) {
  sponge.pad_and_absorb_all(encoding);
}

std::vector<XFieldElement> ProofStream::sample_scalars(std::size_t count) {
  return sponge.sample_scalars(count);
}

std::vector<uint32_t> ProofStream::sample_indices(uint64_t upper_bound, std::size_t count) {
  LUMERA_CHECK(std::has_single_bit(upper_bound), "assertion failed: upper_bound.is_power_of_two()");
  // Keeps the narrowing cast below lossless: 2^31 passes, while 2^32 is a power of two yet would
  // become 0.
  LUMERA_CHECK(upper_bound <= (uint64_t{1} << 31), "index bound above 2^31");
  return sponge.sample_indices(static_cast<uint32_t>(upper_bound), count);
}

}  // namespace orvik_vm::proof_stream
