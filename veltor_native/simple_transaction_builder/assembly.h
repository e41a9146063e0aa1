// The last two steps of building a transaction: the kernel and its proof collection joined
// into a Transaction, and the Transaction's compact binary form as the result text that
// buildTransaction resolves with. Pure; safe on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"
#include "veltor_cash/protocol/consensus/transaction/validity/proof_collection.h"
#include "veltor_native/simple_transaction_builder/request.h"

namespace veltor_native::simple_transaction_builder {

using veltor_cash::protocol::consensus::transaction::transaction_kernel::TransactionKernel;
using veltor_cash::protocol::consensus::transaction::validity::proof_collection::ProofCollection;

// {"success":true,"transaction":"0x…"}: the bytes as lower-case hex, two digits per byte.
[[nodiscard]] std::string transaction_result_text(std::span<const uint8_t> transaction_bytes);

// A copy of `kernel` with `proofs` as its proof (kind 2), built by the transaction builder and
// serialized in two passes, as the result text. Fails with "Failed to build transaction: " and
// the builder's error text.
[[nodiscard]] StageResult<std::string> assemble_transaction(const TransactionKernel& kernel,
                                                            ProofCollection proofs);

}  // namespace veltor_native::simple_transaction_builder
