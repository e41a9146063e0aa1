// SaltedUtxos: a list of UTXOs behind a three-element salt, whose hash the consensus programs
// take as public input. Plain value; every function is pure and safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_codec.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"

namespace veltor_cash::protocol::consensus::transaction {

struct SaltedUtxos {
  std::vector<Utxo> utxos;
  std::array<BFieldElement, 3> salt{};

  friend bool operator==(const SaltedUtxos&, const SaltedUtxos&) = default;

  // The variable-length Tip5 hash of the field-element encoding.
  [[nodiscard]] Digest hash() const;

  // Compact binary form: the UTXO count (u64), each UTXO's compact binary form, then the
  // three salt elements (u64 each).
  void encode_binary(lumera::BinaryWriter& w) const;
};

// The field-element encoding: [salt_0, salt_1, salt_2, length of the UTXO list's encoding,
// the UTXO list's encoding] (the codec specialisation below).
[[nodiscard]] std::vector<BFieldElement> encode_salted_utxos(const SaltedUtxos& salted_utxos);

}  // namespace veltor_cash::protocol::consensus::transaction

template <>
struct lumera::math::BFieldCodec<veltor_cash::protocol::consensus::transaction::SaltedUtxos>
    : BFieldCodecRecord<veltor_cash::protocol::consensus::transaction::SaltedUtxos,
                        &veltor_cash::protocol::consensus::transaction::SaltedUtxos::utxos,
                        &veltor_cash::protocol::consensus::transaction::SaltedUtxos::salt> {};
