// The tests' verifier of the prover's proofs: replays the transcript from a proof and a claim
// alone and checks every commitment, the constraints at the out-of-domain point, the DEEP
// values at the queried points and FRI. Test code, linked by test binaries only; it follows
// the protocol independently of the prover's code, so that a fault on either side shows.
#pragma once

#include <cstdint>
#include <tl/expected.hpp>

#include "orvik_vm/proof/claim.h"
#include "orvik_vm/proof/proof.h"
#include "orvik_vm/testing/verifier/transcript.h"

namespace orvik_vm::testing::verifier {

// The proof system's parameters, in the order of the prover's: the only value in use.
struct StarkParameters {
  uint64_t security_level = 160;
  uint64_t fri_expansion_factor = 4;
  uint64_t trace_randomizer_count = 98;
  uint64_t collinearity_check_count = 80;
};

// Nothing when `proof` proves `claim`; otherwise the first check that failed.
[[nodiscard]] tl::expected<void, Rejection> verify(const proof::Claim& claim,
                                                   const proof::Proof& proof,
                                                   const StarkParameters& parameters = {});

// The proof's items, in order: [L, n, len_0, item_0 ..., ...] read back.
[[nodiscard]] tl::expected<std::vector<proof_item::ProofItem>, Rejection> proof_items(
    const proof::Proof& proof);

}  // namespace orvik_vm::testing::verifier
