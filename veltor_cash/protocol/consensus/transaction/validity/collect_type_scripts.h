// CollectTypeScripts: the validity program whose output lists every distinct type-script hash
// in the coins of the transaction's inputs and outputs, the native currency's first, for the
// salted input and output UTXOs whose hashes are the public input.
//
// Run: standard input = the hash of the salted inputs, then that of the salted outputs, each
// reversed; output = the digests in first-seen order (inputs first, within a UTXO its coins in
// order), element 0 first. Secret input: RAM only, the witness record from address 0 (the
// salted outputs, then the salted inputs, each behind its size indicator). Error ids: 1000510
// and 1000511 an empty list or one not headed by the native currency (cannot happen); 1000512
// a salted UTXO set's size indicator of 2 or less; 1000513 its hash differs from its standard
// input; 1000514 100000 UTXOs or more in a set; 1000515 100000 coins or more in a UTXO.
//
// Thread-safe: generation and the witness operations are pure.
#pragma once

#include <string_view>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "orvik_vm/vm/vm_state.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/program.h"

namespace veltor_cash::protocol::consensus::transaction::validity::collect_type_scripts {

using proof_abstractions::oasm::program::LabelledInstruction;
using proof_abstractions::oasm::program::LibraryAndCode;

// The labels of the program's own subroutines. W's spelling is part of the program.
inline constexpr char kUtxoLabel[] =
    "veltor_consensus_transaction_collect_type_script_hashes_from_utxo";
inline constexpr char kCoinLabel[] =
    "veltor_consensus_transaction_collect_type_script_hashes_from_coin";
inline constexpr char kPushDigestLabel[] = "veltor_consensus_transaction_push_digest_to_list";
inline constexpr char kWriteAllLabel[] = "vetlor_consensus_transaction_write_all_digests";
// The number of UTXOs in a set, and of coins in a UTXO, must be below this.
inline constexpr uint64_t kMaxCount = 100'000;

class CollectTypeScripts {
 public:
  [[nodiscard]] LibraryAndCode library_and_code() const;
};

// The program that lists `native_currency` first; library_and_code() passes the digest of the
// native-currency type script.
[[nodiscard]] LibraryAndCode collect_type_scripts_code(const Digest& native_currency);

struct CollectTypeScriptsWitness {
  SaltedUtxos salted_input_utxos;
  SaltedUtxos salted_output_utxos;

  friend bool operator==(const CollectTypeScriptsWitness&,
                         const CollectTypeScriptsWitness&) = default;

  // The hash of the salted inputs, then of the salted outputs, each element 4 first.
  [[nodiscard]] std::vector<BFieldElement> standard_input() const;
  // The type scripts the UTXOs need, the native currency's first, five elements each.
  [[nodiscard]] std::vector<BFieldElement> output() const;
  // No tokens, no digests; RAM = this record's encoding from address 0.
  [[nodiscard]] orvik_vm::vm::NonDeterminism nondeterminism() const;
  [[nodiscard]] orvik_isa::program::Program program() const;

  // (…, *witness) → (…, *field, size) for "salted_input_utxos" or "salted_output_utxos";
  // panics "unknown field name `{name}` for type `CollectTypeScriptsWitness`" otherwise.
  [[nodiscard]] static std::vector<LabelledInstruction> get_field_with_size(
      std::string_view field_name);
};

}  // namespace veltor_cash::protocol::consensus::transaction::validity::collect_type_scripts

template <>
struct lumera::math::BFieldCodec<veltor_cash::protocol::consensus::transaction::validity::
                                     collect_type_scripts::CollectTypeScriptsWitness>
    : BFieldCodecRecord<veltor_cash::protocol::consensus::transaction::validity::
                            collect_type_scripts::CollectTypeScriptsWitness,
                        &veltor_cash::protocol::consensus::transaction::validity::
                            collect_type_scripts::CollectTypeScriptsWitness::salted_input_utxos,
                        &veltor_cash::protocol::consensus::transaction::validity::
                            collect_type_scripts::CollectTypeScriptsWitness::salted_output_utxos> {
};
