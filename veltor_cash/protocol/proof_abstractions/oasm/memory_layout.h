// How the protocol records that consensus programs read lie in VM memory (each record's
// field-element encoding, fields last declared first, a field without static size behind its
// size indicator), as object-layout descriptors: their `get_field`, `get_field_with_size` and
// size-check generators give the code that programs splice in. Built once, immutable; safe on
// any thread.
#pragma once

#include "oasm_lib/structure/oasm_object.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::memory_layout {

using oasm_lib::structure::oasm_object::OasmStruct;

// Coin: type_script_hash (Digest), state (list of BFieldElement).
[[nodiscard]] const OasmStruct& coin();
// Utxo: lock_script_hash (Digest), coins (list of Coin).
[[nodiscard]] const OasmStruct& utxo();
// SaltedUtxos: utxos (list of Utxo), salt (3 BFieldElements).
[[nodiscard]] const OasmStruct& salted_utxos();
// Chunk: relative_indices (list of u32).
[[nodiscard]] const OasmStruct& chunk();
// MmrMembershipProof: authentication_path (list of Digest).
[[nodiscard]] const OasmStruct& mmr_membership_proof();
// ChunkDictionary: dictionary (list of (u64, (MmrMembershipProof, Chunk))).
[[nodiscard]] const OasmStruct& chunk_dictionary();

}  // namespace veltor_cash::protocol::proof_abstractions::oasm::memory_layout
