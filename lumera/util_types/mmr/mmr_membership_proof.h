// MmrMembershipProof: the authentication path of one leaf in a Merkle mountain range, from
// the leaf's sibling up to (not including) its peak. The operations on it live with their
// users; this holds the record and its codec and compact binary forms (grammar in mmr.md).
// Plain value; safe on any thread.
#pragma once

#include <tl/expected.hpp>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/tip5/digest.h"

namespace lumera::util_types::mmr {

struct MmrMembershipProof {
  std::vector<tip5::Digest> authentication_path;

  friend bool operator==(const MmrMembershipProof&, const MmrMembershipProof&) = default;

  // Compact binary form: u64 count, then the digests (40 bytes each). The reader fails with
  // the binary reader's error when the bytes run out, and before reserving anything for a
  // count the bytes cannot hold. Bytes after the record are left unread.
  void encode_binary(BinaryWriter& w) const;
  [[nodiscard]] static tl::expected<MmrMembershipProof, BinaryError> decode_binary(BinaryReader& r);
};

}  // namespace lumera::util_types::mmr

// A record of one variable-size field: the length of the path list's encoding, then the list
// (count, five elements per digest).
template <>
struct lumera::math::BFieldCodec<lumera::util_types::mmr::MmrMembershipProof>
    : BFieldCodecRecord<lumera::util_types::mmr::MmrMembershipProof,
                        &lumera::util_types::mmr::MmrMembershipProof::authentication_path> {};
