/*
 * Writes and reads a path as a count followed by its digests in order; the reader stops at the
 * first digest that fails and returns that error, so no partial proof gets out.
 */
#include "lumera/util_types/mmr/mmr_membership_proof.h"

namespace lumera::util_types::mmr {

void MmrMembershipProof::encode_binary(BinaryWriter& w) const {
  w.put_len(authentication_path.size());
  for (const tip5::Digest& d : authentication_path) tip5::encode_digest_binary(d, w);
}

tl::expected<MmrMembershipProof, BinaryError> MmrMembershipProof::decode_binary(BinaryReader& r) {
  // The argument is the size of one digest in bytes, kLen elements of 8 bytes each.
  auto count = r.len(tip5::Digest::kLen * 8);
  if (!count) return tl::unexpected(count.error());
  MmrMembershipProof proof;
  proof.authentication_path.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    auto d = tip5::decode_digest_binary(r);
    if (!d) return tl::unexpected(d.error());
    proof.authentication_path.push_back(*d);
  }
  return proof;
}

}  // namespace lumera::util_types::mmr
