// Test-only fixtures of mutator-set records.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"
#include "veltor_cash/util_types/mutator_set/ms_membership_proof.h"

namespace veltor_cash::util_types::mutator_set::testing {

inline Digest random_digest(std::mt19937_64& rng) {
  Digest d;
  for (auto& word : d.values) word = lumera::math::sample_bfield_element(rng);
  return d;
}

// A UTXO with one coin of two state elements.
inline protocol::consensus::transaction::Utxo random_utxo(std::mt19937_64& rng) {
  using lumera::math::BFieldElement;
  return {random_digest(rng),
          {{random_digest(rng),
            {BFieldElement(rng() % BFieldElement::kP), BFieldElement(rng() % 1000)}}}};
}

// Two chunks: index 2^32 + 3 with a one-digest proof and positions {7, 9}; index 5 with an
// empty proof and no positions.
inline ChunkDictionary two_chunks(std::mt19937_64& rng) {
  ChunkDictionary chunks;
  chunks.dictionary.push_back(
      {(uint64_t{1} << 32) + 3, {MmrMembershipProof{{random_digest(rng)}}, Chunk{{7, 9}}}});
  chunks.dictionary.push_back({5, {MmrMembershipProof{}, Chunk{}}});
  return chunks;
}

inline MsMembershipProof random_ms_membership_proof(std::mt19937_64& rng) {
  return {
      .sender_randomness = random_digest(rng),
      .receiver_preimage = random_digest(rng),
      .aocl_membership_proof = {{random_digest(rng), random_digest(rng)}},
      .aocl_leaf_index = rng(),
      .target_chunks = two_chunks(rng),
  };
}

}  // namespace veltor_cash::util_types::mutator_set::testing
