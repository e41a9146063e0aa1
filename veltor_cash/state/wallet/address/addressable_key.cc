/*
 * Derives what opens a wallet key's lock, and converts the key to and from bytes. Both kinds of
 * key meet in unlock_key(), from which lock_script_and_witness() makes the lock and its witness.
 * The binary form holds only the variant index and the seed, so decoding rebuilds the key from
 * these two.
 */
#include "veltor_cash/state/wallet/address/addressable_key.h"

#include <fmt/format.h>

#include "veltor_cash/state/wallet/address/common.h"

namespace veltor_cash::state::wallet::address::addressable_key {
namespace {

// These must follow the order of the alternatives in SpendingKey's variant, because encoding
// writes that variant's index().
constexpr uint32_t kGenerationVariant = 0;
constexpr uint32_t kSymmetricVariant = 1;

}  // namespace

const Digest& SpendingKey::seed() const {
  // The explicit return type keeps this a reference into key_; a deduced one would return a copy
  // and leave the caller with a dangling reference.
  return std::visit([](const auto& key) -> const Digest& { return key.seed; }, key_);
}

Digest SpendingKey::unlock_key() const {
  if (const GenerationSpendingKey* key = generation()) return key->unlock_key;
  return symmetric()->unlock_key();
}

protocol::consensus::transaction::LockScriptAndWitness SpendingKey::lock_script_and_witness()
    const {
  using protocol::consensus::transaction::LockScript;
  const Digest u = unlock_key();
  LockScript lock = LockScript::standard_hash_lock_from_after_image(common::postimage(u));
  return {
      .program = std::move(lock.program),
      .witness_memory = {},
      .witness_tokens = {u.values.rbegin(), u.values.rend()},
      .witness_digests = {},
  };
}

std::vector<uint8_t> encode_spending_key_binary(const SpendingKey& key) {
  lumera::BinaryWriter w;
  w.put_variant(key.variant_index());
  lumera::tip5::encode_digest_binary(key.seed(), w);
  return std::move(w).take();
}

tl::expected<SpendingKey, lumera::BinaryError> decode_spending_key_binary(
    std::span<const uint8_t> bytes) {
  lumera::BinaryReader r(bytes);
  auto variant = r.u32();
  if (!variant) return tl::unexpected(std::move(variant.error()));
  // Checked before the seed is read, so the bytes 02 00 00 00 alone give this error and not the
  // end-of-file one.
  if (*variant != kGenerationVariant && *variant != kSymmetricVariant) {
    return tl::unexpected(lumera::BinaryError{
        fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < 2", *variant)});
  }
  auto seed = lumera::tip5::decode_digest_binary(r);
  if (!seed) return tl::unexpected(std::move(seed.error()));
  if (*variant == kGenerationVariant) return GenerationSpendingKey::derive_from_seed(*seed);
  return SymmetricKey{*seed};
}

}  // namespace veltor_cash::state::wallet::address::addressable_key
