// SpendingKey: the wallet's spending key, a generation key or a symmetric key, with its
// 44-byte compact binary form (grammar in address.md). Plain values; every function is pure
// and safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <tl/expected.hpp>
#include <variant>
#include <vector>

#include "lumera/binary.h"
#include "lumera/tip5/digest.h"
#include "veltor_cash/protocol/consensus/transaction/lock_script.h"
#include "veltor_cash/state/wallet/address/generation_address.h"
#include "veltor_cash/state/wallet/address/symmetric_key.h"

namespace veltor_cash::state::wallet::address::addressable_key {

using generation_address::GenerationSpendingKey;
using lumera::tip5::Digest;
using symmetric_key::SymmetricKey;

class SpendingKey {
 public:
  // Bytes of the compact binary form.
  static constexpr std::size_t kBinarySize = 44;

  // A key of either kind is a spending key; the key is copied once, into the new value.
  SpendingKey(const GenerationSpendingKey& key) : key_(key) {}  // NOLINT(runtime/explicit)
  SpendingKey(const SymmetricKey& key) : key_(key) {}           // NOLINT(runtime/explicit)

  // The variant index: 0 for a generation key, 1 for a symmetric key.
  [[nodiscard]] uint32_t variant_index() const { return static_cast<uint32_t>(key_.index()); }
  // The key of that kind, or nullptr; valid as long as this SpendingKey is.
  [[nodiscard]] const GenerationSpendingKey* generation() const {
    return std::get_if<GenerationSpendingKey>(&key_);
  }
  [[nodiscard]] const SymmetricKey* symmetric() const { return std::get_if<SymmetricKey>(&key_); }

  // The seed the key is derived from.
  [[nodiscard]] const Digest& seed() const;
  // The digest whose postimage the key's lock script checks: a generation key's unlock_key,
  // a symmetric key's hash_varlen(seed ++ [1]).
  [[nodiscard]] Digest unlock_key() const;

  // The standard hash lock of hash_pair(u, zero digest), u = unlock_key(), with the witness
  // that opens it: the tokens u4, u3, u2, u1, u0, no memory, no digests. Its program digest
  // is the lock_script_hash of the key's receiving address.
  [[nodiscard]] protocol::consensus::transaction::LockScriptAndWitness lock_script_and_witness()
      const;

  friend bool operator==(const SpendingKey&, const SpendingKey&) = default;

 private:
  std::variant<GenerationSpendingKey, SymmetricKey> key_;
};

// The 44-byte compact binary form: the variant index as u32 little-endian, then the seed's
// five canonical values as u64 little-endian. A generation key is written as its seed alone.
[[nodiscard]] std::vector<uint8_t> encode_spending_key_binary(const SpendingKey& key);

// Reads the 44-byte form; each seed word is taken modulo p, bytes after the 44th are ignored.
// A generation key is derived again from its seed (GenerationSpendingKey::derive_from_seed,
// with its self-check). Errors: "io error: unexpected end of file" for fewer than 44 bytes;
// "invalid value: integer `<i>`, expected variant index 0 <= i < 2" for another index.
[[nodiscard]] tl::expected<SpendingKey, lumera::BinaryError> decode_spending_key_binary(
    std::span<const uint8_t> bytes);

}  // namespace veltor_cash::state::wallet::address::addressable_key
