// WalletManager's key methods: keys from a seed phrase, the lock script and witness of a
// spending key, and its view key.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "lumera/binary.h"
#include "lumera/hex.h"
#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/tip5/tip5.h"
#include "veltor_cash/protocol/consensus/transaction/lock_script.h"
#include "veltor_cash/state/wallet/address/addressable_key.h"
#include "veltor_cash/state/wallet/address/generation_address.h"
#include "veltor_cash/state/wallet/address/view_key.h"
#include "veltor_native/bip39/mnemonic.h"
#include "veltor_native/rpc/json_text.h"
#include "veltor_native/wallet_manager/wallet_manager.h"

namespace veltor_native::wallet_manager {
namespace {

using bip39::Wiped;
using error::Error;
using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using lumera::tip5::Tip5;
using nlohmann::json;
using runtime::Outcome;
using veltor_cash::state::wallet::address::addressable_key::encode_spending_key_binary;
using veltor_cash::state::wallet::address::addressable_key::SpendingKey;
using veltor_cash::state::wallet::address::generation_address::GenerationSpendingKey;
using veltor_cash::state::wallet::address::view_key::encode_view_key_binary;
using veltor_cash::state::wallet::address::view_key::ViewKey;

// The key type of generation keys, the domain of a seed phrase's key seed.
constexpr uint64_t kGenerationKeyType = 79;

std::string hex_text(std::span<const uint8_t> bytes) { return "0x" + lumera::hex_encode(bytes); }

uint64_t read_u64_le(std::span<const uint8_t> bytes) {
  uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v |= uint64_t{bytes[i]} << (8 * i);
  return v;
}

// The key seed of a phrase's 24 entropy bytes: hash_varlen(c0, c1, c2, 79, 0), c_i the
// little-endian words of the entropy taken modulo p.
Wiped<Digest> key_seed(std::span<const uint8_t, 24> entropy) {
  Wiped<std::array<BFieldElement, 5>> input(
      std::array<BFieldElement, 5>{BFieldElement(read_u64_le(entropy.subspan(0, 8))),
                                   BFieldElement(read_u64_le(entropy.subspan(8, 8))),
                                   BFieldElement(read_u64_le(entropy.subspan(16, 8))),
                                   BFieldElement(kGenerationKeyType), BFieldElement(0)});
  return Wiped<Digest>(Tip5::hash_varlen(*input));
}

// The hex input rule: every leading "0x" removed, the rest decoded in either case.
tl::expected<Wiped<std::vector<uint8_t>>, std::string> decode_key_hex(std::string_view text) {
  while (text.starts_with("0x")) text.remove_prefix(2);
  auto bytes = lumera::hex_decode(text);
  if (!bytes) return tl::unexpected(bytes.error().message);
  return Wiped<std::vector<uint8_t>>(std::move(*bytes));
}

// The key seed of a spending key's bytes: the first 40 (each word modulo p). The 44-byte
// form that generateKeysFromSeed returns (variant index 0, then the seed) is read as such.
tl::expected<Wiped<Digest>, std::string> decode_key_seed(std::span<const uint8_t> bytes) {
  if (bytes.size() == SpendingKey::kBinarySize &&
      std::all_of(bytes.begin(), bytes.begin() + 4, [](uint8_t b) { return b == 0; })) {
    bytes = bytes.subspan(4);
  }
  lumera::BinaryReader reader(bytes);
  auto seed = lumera::tip5::decode_digest_binary(reader);
  if (!seed) return tl::unexpected(seed.error().message);
  return Wiped<Digest>(std::move(*seed));
}

// The generation key of `seed`. Its two copies, the derived key and the spending key made of
// it, are both wiped when they go.
Wiped<SpendingKey> generation_key_of(const Digest& seed) {
  const Wiped<GenerationSpendingKey> key(GenerationSpendingKey::derive_from_seed(seed));
  return Wiped<SpendingKey>(SpendingKey(*key));
}

std::string error_object(const std::string& message) {
  json object = json::object();
  object["error"] = message;
  return rpc::to_json_text(object);
}

}  // namespace

Error view_key_serialize_error(std::string_view message) {
  return Error::generic(fmt::format("Failed to serialize view key: {}", message));
}

Error view_key_derive_error(std::string_view message) {
  return Error::generic(fmt::format("Failed to derive view key: {}", message));
}

tl::expected<Wiped<std::vector<uint8_t>>, Error> view_key_binary(const SpendingKey& key) {
  auto view_key = ViewKey::from_spending_key(key);
  if (!view_key) return tl::unexpected(view_key_derive_error(view_key.error()));
  Wiped<std::vector<uint8_t>> bytes(encode_view_key_binary(*view_key));
  // Taken over by wiped values, the view key's secret parts are wiped where they lie.
  const Wiped<std::vector<uint8_t>> decryption_key(std::move(view_key->decryption_key));
  const Wiped<Digest> receiver_preimage(std::move(view_key->receiver_preimage));
  return bytes;
}

Outcome WalletManager::generate_keys_from_seed(const Wiped<std::vector<std::string>>& words) {
  Wiped<std::string> joined{std::string()};
  for (const std::string& word : *words) {
    if (!joined->empty()) joined->push_back(' ');
    joined->append(word);
  }
  const Wiped<std::string> normalized = bip39::normalize(*joined);
  auto entropy = bip39::entropy_from_phrase(*normalized);
  if (!entropy) return error_object("Invalid seed phrase: " + entropy.error());
  if ((*entropy)->size() != 24) {
    return error_object("Invalid seed phrase: could not convert slice to array");
  }
  const Wiped<Digest> seed = key_seed(std::span<const uint8_t, 24>((*entropy)->data(), 24));
  const Wiped<SpendingKey> spending_key = generation_key_of(*seed);
  const auto view_bytes = view_key_binary(*spending_key);
  if (!view_bytes) return tl::unexpected(view_bytes.error());
  const Wiped<std::vector<uint8_t>> spending_bytes(encode_spending_key_binary(*spending_key));
  json keys = json::object();
  keys["receiver_identifier"] =
      fmt::format("0x{:016x}", spending_key->generation()->receiver_identifier.value());
  keys["spending_key_hex"] = hex_text(*spending_bytes);
  keys["success"] = true;
  keys["view_key_hex"] = hex_text(**view_bytes);
  return rpc::to_json_text(keys);
}

Outcome WalletManager::create_lock_script_and_witness(const Wiped<std::string>& spending_key_hex) {
  auto bytes = decode_key_hex(*spending_key_hex);
  if (!bytes) return error_object("Invalid hex: " + bytes.error());
  const auto seed = decode_key_seed(**bytes);
  if (!seed) return error_object("Failed to deserialize spending key: " + seed.error());
  const Wiped<SpendingKey> key = generation_key_of(**seed);
  const std::vector<uint8_t> encoded =
      veltor_cash::protocol::consensus::transaction::serialize_lock_script_and_witness_binary(
          key->lock_script_and_witness());
  json result = json::object();
  result["lock_script_and_witness_hex"] = hex_text(encoded);
  result["success"] = true;
  return rpc::to_json_text(result);
}

Outcome WalletManager::spending_key_to_view_key_hex(const Wiped<std::string>& spending_key_hex) {
  auto bytes = decode_key_hex(*spending_key_hex);
  if (!bytes) {
    return tl::unexpected(Error::generic("Invalid spending key hex: " + bytes.error()));
  }
  const auto seed = decode_key_seed(**bytes);
  if (!seed) {
    return tl::unexpected(Error::generic("Failed to deserialize spending key: " + seed.error()));
  }
  const auto view_bytes = view_key_binary(*generation_key_of(**seed));
  if (!view_bytes) return tl::unexpected(view_bytes.error());
  return hex_text(**view_bytes);
}

}  // namespace veltor_native::wallet_manager
