// VeltorProof: one STARK proof of a consensus program. Plain value.
#pragma once

#include "lumera/binary.h"
#include "orvik_vm/proof/proof.h"

namespace veltor_cash::protocol::consensus::transaction::validity::veltor_proof {

struct VeltorProof {
  orvik_vm::proof::Proof proof;

  friend bool operator==(const VeltorProof&, const VeltorProof&) = default;

  // Compact binary form: the element count (u64), then each element's canonical value (u64).
  void encode_binary(lumera::BinaryWriter& w) const;
};

}  // namespace veltor_cash::protocol::consensus::transaction::validity::veltor_proof
