// NativeCurrency: the type script of the native coin. A native-currency coin names this
// program's digest as its type_script_hash and holds its amount's four limbs as its state. A run
// proves that the transaction creates no money: the salted UTXO lists are the committed ones,
// the coinbase, fee and timestamp are the kernel's (leaves 4, 3 and 5 of its MAST), total input
// (coinbase plus input amounts) equals total output plus fee, amounts and fee lie in range, a
// negative fee comes without coinbase, and with a positive coinbase at least half the output is
// time-locked until COINBASE_TIME_LOCK_PERIOD after the timestamp.
//
// The code: the main blocks from address 0, then the half-time-locked subroutine, then the
// bodies of every imported snippet in byte order of their labels. Static memory: -6..-2 the own
// digest (element i at -6 + i), -7 the time-lock threshold (timestamp plus the period). Error
// ids: proof_abstractions/oasm/error_ids.h (1000030 to 1000040, and those of the snippets).
//
// Run (type-script conventions, proof_abstractions/oasm/boundary.h): standard input = the kernel
// MAST hash and the hashes of the salted input and output UTXOs, each reversed; output empty.
// Secret input: no tokens; digests: the MAST paths of the coinbase, fee and timestamp leaves, in
// that order; RAM: the NativeCurrencyWitnessMemory image from address 0.
//
// Thread-safe: generation is pure; hash() is computed once per process.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "oasm_lib/structure/oasm_object.h"
#include "orvik_vm/vm/vm_state.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/program.h"
#include "veltor_cash/protocol/proof_abstractions/timestamp.h"

namespace veltor_cash::protocol::consensus::type_scripts::native_currency {

using lumera::math::BFieldElement;

// How long, in milliseconds after the transaction's timestamp, the time-locked half of a
// coinbase transaction's output must stay locked: 1095.75 days.
inline constexpr uint64_t kCoinbaseTimeLockPeriod = 94'670'208'000;
// The largest amount that can exist: 42 * 10^6 coins.
inline constexpr NativeCurrencyAmount kMaxNativeCurrencyAmount{NativeCurrencyAmount::kMaxUnits};

using proof_abstractions::oasm::program::Digest;
using proof_abstractions::oasm::program::LibraryAndCode;

class NativeCurrency {
 public:
  [[nodiscard]] LibraryAndCode library_and_code() const;
  // The program digest, computed once per process.
  [[nodiscard]] static const Digest& hash() {
    return proof_abstractions::oasm::program::cached_hash<NativeCurrency>();
  }
};

// The record a run reads from RAM, fields in declaration order. It lies at address 0 in its
// field-element encoding (fields last declared first, a dynamic field behind its size
// indicator):
//   0 timestamp, 1..4 fee (limb 0 first), 5 coinbase size (1 or 5), 6 its discriminant,
//   7..10 the coinbase limbs if present, then the salted outputs' size and encoding, then the
//   salted inputs' size and encoding.
struct NativeCurrencyWitnessMemory {
  transaction::SaltedUtxos salted_input_utxos;
  transaction::SaltedUtxos salted_output_utxos;
  std::optional<NativeCurrencyAmount> coinbase;
  NativeCurrencyAmount fee;
  proof_abstractions::timestamp::Timestamp timestamp;

  friend bool operator==(const NativeCurrencyWitnessMemory&,
                         const NativeCurrencyWitnessMemory&) = default;

  // The memory image: word i belongs at address i.
  [[nodiscard]] std::vector<BFieldElement> encode() const;
  // The image as initial RAM.
  [[nodiscard]] orvik_vm::vm::Ram ram() const;
  // The object layout whose generated field access (get_field, get_field_with_size) and size
  // check the program splices in.
  [[nodiscard]] static const oasm_lib::structure::oasm_object::OasmStruct& layout();
};

// What a NativeCurrency run for one transaction is made from: the two salted UTXO lists and the
// kernel.
struct NativeCurrencyWitness {
  transaction::SaltedUtxos salted_input_utxos;
  transaction::SaltedUtxos salted_output_utxos;
  transaction::transaction_kernel::TransactionKernel kernel;

  // The record for RAM: the salted lists and the kernel's coinbase, fee and timestamp.
  [[nodiscard]] NativeCurrencyWitnessMemory memory() const;
  // The type-script standard input: the kernel's MAST hash and the hashes of the salted inputs
  // and outputs, each reversed (15 elements).
  [[nodiscard]] std::vector<BFieldElement> standard_input() const;
  // No tokens; the kernel's MAST paths of its coinbase, fee and timestamp leaves (nine
  // digests); RAM: the memory image from address 0.
  [[nodiscard]] orvik_vm::vm::NonDeterminism nondeterminism() const;
};

}  // namespace veltor_cash::protocol::consensus::type_scripts::native_currency

template <>
struct lumera::math::BFieldCodec<
    veltor_cash::protocol::consensus::type_scripts::native_currency::NativeCurrencyWitnessMemory>
    : BFieldCodecRecord<veltor_cash::protocol::consensus::type_scripts::native_currency::
                            NativeCurrencyWitnessMemory,
                        &veltor_cash::protocol::consensus::type_scripts::native_currency::
                            NativeCurrencyWitnessMemory::salted_input_utxos,
                        &veltor_cash::protocol::consensus::type_scripts::native_currency::
                            NativeCurrencyWitnessMemory::salted_output_utxos,
                        &veltor_cash::protocol::consensus::type_scripts::native_currency::
                            NativeCurrencyWitnessMemory::coinbase,
                        &veltor_cash::protocol::consensus::type_scripts::native_currency::
                            NativeCurrencyWitnessMemory::fee,
                        &veltor_cash::protocol::consensus::type_scripts::native_currency::
                            NativeCurrencyWitnessMemory::timestamp> {};
