// TransactionProof: the forms in which a transaction's validity travels. Plain value.
//
// Variant indices of the binary form: 0 the unproven witness, 1 one proof of the whole
// transaction, 2 a proof collection.
#pragma once

#include <cstdint>
#include <variant>

#include "lumera/binary.h"
#include "veltor_cash/protocol/consensus/transaction/primitive_witness.h"
#include "veltor_cash/protocol/consensus/transaction/validity/proof_collection.h"
#include "veltor_cash/protocol/consensus/transaction/validity/veltor_proof.h"

namespace veltor_cash::protocol::consensus::transaction::transaction_proof {

using primitive_witness::PrimitiveWitness;
using validity::proof_collection::ProofCollection;
using validity::veltor_proof::VeltorProof;

struct TransactionProof {
  enum class Kind : uint32_t { kWitness = 0, kSingleProof = 1, kProofCollection = 2 };

  // Alternatives in variant-index order.
  std::variant<PrimitiveWitness, VeltorProof, ProofCollection> value;

  [[nodiscard]] static TransactionProof witness(PrimitiveWitness witness) {
    return {std::move(witness)};
  }
  [[nodiscard]] static TransactionProof single_proof(VeltorProof proof) {
    return {std::move(proof)};
  }
  [[nodiscard]] static TransactionProof proof_collection(ProofCollection collection) {
    return {std::move(collection)};
  }

  [[nodiscard]] Kind kind() const;

  friend bool operator==(const TransactionProof&, const TransactionProof&) = default;

  // Compact binary form: the variant index (u32), then the content's compact binary form.
  void encode_binary(lumera::BinaryWriter& w) const;
};

}  // namespace veltor_cash::protocol::consensus::transaction::transaction_proof
