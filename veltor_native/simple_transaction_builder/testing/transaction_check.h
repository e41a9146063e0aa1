// Test-only: a transaction read back from its binary form, and its proof collection checked by
// the tests' verifier, proof by proof, each against the claim that a verifier derives from the
// collection's hashes and the programs alone. Pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <tl/expected.hpp>
#include <vector>

#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"
#include "veltor_cash/protocol/consensus/transaction/validity/proof_collection.h"

namespace veltor_native::simple_transaction_builder::testing {

using veltor_cash::protocol::consensus::transaction::transaction_kernel::TransactionKernel;
using veltor_cash::protocol::consensus::transaction::validity::proof_collection::ProofCollection;

// A transaction whose proof is a proof collection, and where in its bytes each proof's
// elements begin (in the order of ProofVerdict).
struct ProvenTransaction {
  TransactionKernel kernel;
  ProofCollection proofs;
  std::vector<size_t> proof_offsets;
};

// The whole of `bytes`, or what is wrong with them ("the proof is not a proof collection",
// "<n> bytes after the transaction", the binary reader's message).
[[nodiscard]] tl::expected<ProvenTransaction, std::string> read_proven_transaction(
    std::span<const uint8_t> bytes);

struct ProofVerdict {
  // "RemovalRecordsIntegrity", "CollectLockScripts", "KernelToOutputs", "CollectTypeScripts",
  // "lock script <i>", "type script <i>".
  std::string name;
  // Empty when the proof verifies, else the verifier's rejection.
  std::string rejection;
};

// One verdict per proof: the four validity programs, then the lock scripts, the type scripts.
[[nodiscard]] std::vector<ProofVerdict> verify_proof_collection(const ProofCollection& proofs);

}  // namespace veltor_native::simple_transaction_builder::testing
