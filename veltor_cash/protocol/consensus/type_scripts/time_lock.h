// TimeLock: the type script of time-lock coins. A time-lock coin names this program's digest as
// its type_script_hash and holds one state element, its release date in milliseconds. A run
// proves that every time-lock coin among the transaction's inputs is released: its release date
// lies strictly before the transaction's timestamp, which the run proves to be the kernel's
// (leaf 5 of the kernel MAST, height 3), for input UTXOs that the run proves to be the ones the
// transaction commits to. Outputs are not constrained.
//
// The code is one fixed text carrying its own copies of the routines it needs; only the linked
// bodies of the SaltedUtxos integrity check and that check's label are inserted.
//
// Run (type-script conventions, proof_abstractions/oasm/boundary.h): standard input = the kernel
// MAST hash and the hashes of the salted input and output UTXOs, each reversed; output empty.
// Secret input: tokens (timestamp, 0 = the address of the salted inputs, the word count of
// their encoding), digests (the MAST authentication path of leaf 5: three digests), RAM (the
// encoding of the salted input UTXOs from address 0). Static memory, written by the program:
// -6..-2 own digest, -11..-7 kernel MAST hash, -16..-12 salted-inputs hash, -17 timestamp;
// -1 holds the dynamic allocator's page counter. Every check is a plain assert (no error ids),
// except the integrity check's own.
//
// Thread-safe: generation is pure; hash() is computed once per process.
#pragma once

#include <vector>

#include "orvik_vm/vm/vm_state.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/program.h"
#include "veltor_cash/protocol/proof_abstractions/timestamp.h"

namespace veltor_cash::protocol::consensus::type_scripts::time_lock {

using proof_abstractions::oasm::program::Digest;
using proof_abstractions::oasm::program::LabelledInstruction;
using proof_abstractions::oasm::program::LibraryAndCode;

class TimeLock {
 public:
  [[nodiscard]] LibraryAndCode library_and_code() const;
  // The program digest, computed once per process.
  [[nodiscard]] static const Digest& hash() {
    return proof_abstractions::oasm::program::cached_hash<TimeLock>();
  }
};

// What a TimeLock run for one transaction needs: the salted input UTXOs, the kernel, and per
// input UTXO the release date of its first coin with TimeLock's digest and a one-element state
// (0 when it has none). The release dates are the host's account; the program reads the coins.
struct TimeLockWitness {
  transaction::SaltedUtxos salted_input_utxos;
  transaction::transaction_kernel::TransactionKernel kernel;
  std::vector<proof_abstractions::timestamp::Timestamp> release_dates;

  [[nodiscard]] static TimeLockWitness from(
      const transaction::transaction_kernel::TransactionKernel& kernel,
      const transaction::SaltedUtxos& salted_input_utxos);

  // Tokens: the kernel's timestamp, 0 (the address of the salted inputs), the length of their
  // encoding; digests: the kernel's MAST path of its timestamp leaf; RAM: the encoding of the
  // salted inputs from address 0.
  [[nodiscard]] orvik_vm::vm::NonDeterminism nondeterminism() const;
};

}  // namespace veltor_cash::protocol::consensus::type_scripts::time_lock
