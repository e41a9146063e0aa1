// ProofCollection: a transaction's validity as separate proofs, one per consensus program and
// per lock and type script, with the public inputs they were made for. Plain value.
#pragma once

#include <vector>

#include "lumera/binary.h"
#include "lumera/tip5/digest.h"
#include "veltor_cash/protocol/consensus/transaction/validity/veltor_proof.h"

namespace veltor_cash::protocol::consensus::transaction::validity::proof_collection {

using lumera::tip5::Digest;
using veltor_proof::VeltorProof;

struct ProofCollection {
  VeltorProof removal_records_integrity_proof;
  VeltorProof collect_lock_scripts_proof;
  // One per input's lock script, in input order.
  std::vector<VeltorProof> lock_script_proofs;
  VeltorProof kernel_to_outputs_proof;
  VeltorProof collect_type_scripts_proof;
  // One per type script of the witness, in its order.
  std::vector<VeltorProof> type_script_proofs;
  std::vector<Digest> lock_script_hashes;
  std::vector<Digest> type_script_hashes;
  Digest kernel_mast_hash;
  // Hashes of the field encodings of the witness's salted input and output UTXOs.
  Digest salted_inputs_hash;
  Digest salted_outputs_hash;
  // The kernel's authentication path of the `flag` leaf, 3 digests.
  std::vector<Digest> flag_bit_mast_path;

  friend bool operator==(const ProofCollection&, const ProofCollection&) = default;

  // Compact binary form: the twelve fields in order; a proof as its element count (u64) and
  // elements (u64), a list as its count (u64) and items, a digest as 40 bytes.
  void encode_binary(lumera::BinaryWriter& w) const;
};

}  // namespace veltor_cash::protocol::consensus::transaction::validity::proof_collection
