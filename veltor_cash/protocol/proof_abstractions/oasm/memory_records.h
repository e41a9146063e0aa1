// The amount, removal-record and witness records as the consensus programs find them in VM
// memory, on top of the records of memory_layout.h (Coin, Utxo, SaltedUtxos, Chunk,
// MmrMembershipProof, ChunkDictionary): one object descriptor per record, fields in declaration
// order (they lie in memory in reverse, a field of
// dynamic size behind its size indicator; oasm_lib/structure/oasm_object.md). From these the
// object-layout code generates each record's field access (get_field, get_field_with_size:
// stepping over an indicator asserts it below 2^28 with error id 184 or 185) and its size check
// (compute_size_and_assert_valid_size_indicator: 180 for an indicator not below 2^28, 181 for
// one that differs from its field's size), which VerifyNdSiIntegrity embeds for the witness
// records. Field names are the records' own; an unknown one panics with
// "unknown field name `{name}` for type `{record}`".
// Thread-safe: each descriptor is built once, on first use, and never changed.
#pragma once

#include "oasm_lib/structure/oasm_object.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_layout.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::memory_records {

using oasm_lib::structure::oasm_object::OasmObject;
using oasm_lib::structure::oasm_object::OasmStruct;

// NativeCurrencyAmount: amount (u128, four words).
[[nodiscard]] const OasmObject& native_currency_amount();
// AbsoluteIndexSet: minimum (u128), distances (45 u32 words).
[[nodiscard]] const OasmStruct& absolute_index_set();
// RemovalRecord: absolute_indices (AbsoluteIndexSet), target_chunks (ChunkDictionary).
[[nodiscard]] const OasmStruct& removal_record();

// The witness records of the consensus programs.
// NativeCurrencyWitnessMemory: salted_input_utxos, salted_output_utxos (SaltedUtxos),
// coinbase (optional NativeCurrencyAmount), fee (NativeCurrencyAmount), timestamp (one word).
[[nodiscard]] const OasmStruct& native_currency_witness_memory();
// CollectTypeScriptsWitness: salted_input_utxos, salted_output_utxos (SaltedUtxos).
[[nodiscard]] const OasmStruct& collect_type_scripts_witness();
// KernelToOutputsWitnessMemory: output_utxos (SaltedUtxos), sender_randomnesses,
// receiver_digests (lists of digests).
[[nodiscard]] const OasmStruct& kernel_to_outputs_witness_memory();
// CollectLockScriptsWitness: salted_input_utxos (SaltedUtxos).
[[nodiscard]] const OasmStruct& collect_lock_scripts_witness();
// RemovalRecordsIntegrityWitnessMemory: input_utxos (SaltedUtxos), coinbase (optional
// NativeCurrencyAmount), removal_records (list of RemovalRecord), aocl, swbfi (MMR
// accumulators).
[[nodiscard]] const OasmStruct& removal_records_integrity_witness_memory();

}  // namespace veltor_cash::protocol::proof_abstractions::oasm::memory_records
