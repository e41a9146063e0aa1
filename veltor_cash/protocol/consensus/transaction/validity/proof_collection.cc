/*
 * Serializes a ProofCollection into a binary writer by writing its fields back to back, with two
 * helpers that put the length in front of each list.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/proof_collection.h"

namespace veltor_cash::protocol::consensus::transaction::validity::proof_collection {
namespace {

void put_proofs(const std::vector<VeltorProof>& proofs, lumera::BinaryWriter& w) {
  w.put_len(proofs.size());
  for (const VeltorProof& p : proofs) p.encode_binary(w);
}

void put_digests(const std::vector<Digest>& digests, lumera::BinaryWriter& w) {
  w.put_len(digests.size());
  for (const Digest& d : digests) lumera::tip5::encode_digest_binary(d, w);
}

}  // namespace

// No tags separate the fields, so the order of these calls is the format: two swapped calls of one
// type would still write well-formed bytes that a reader assigns to the wrong fields.
void ProofCollection::encode_binary(lumera::BinaryWriter& w) const {
  removal_records_integrity_proof.encode_binary(w);
  collect_lock_scripts_proof.encode_binary(w);
  put_proofs(lock_script_proofs, w);
  kernel_to_outputs_proof.encode_binary(w);
  collect_type_scripts_proof.encode_binary(w);
  put_proofs(type_script_proofs, w);
  put_digests(lock_script_hashes, w);
  put_digests(type_script_hashes, w);
  lumera::tip5::encode_digest_binary(kernel_mast_hash, w);
  lumera::tip5::encode_digest_binary(salted_inputs_hash, w);
  lumera::tip5::encode_digest_binary(salted_outputs_hash, w);
  put_digests(flag_bit_mast_path, w);
}

}  // namespace veltor_cash::protocol::consensus::transaction::validity::proof_collection
