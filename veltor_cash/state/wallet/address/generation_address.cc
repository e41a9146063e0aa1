/*
 * Derives a key from a seed digest, builds the address others pay it at, and carries that address
 * through two encodings: a fixed-size binary form and the bech32m text that wraps it. Writing text
 * goes from to_bech32m through encode_binary to the codec, and reading runs the same path
 * backwards. The two binary methods must visit the fields in the same order, as the form holds no
 * tags or lengths. Key derivation ends by sending its own address through both directions.
 */
#include "veltor_cash/state/wallet/address/generation_address.h"

#include <fmt/format.h>

#include <string>

#include "lumera/panic.h"
#include "veltor_cash/state/wallet/address/bech32.h"
#include "veltor_cash/state/wallet/address/common.h"

namespace veltor_cash::state::wallet::address::generation_address {
namespace {

using lumera::BinaryError;
using lumera::BinaryReader;
using lumera::BinaryWriter;
using lumera::math::lattice::CyclotomicRingElement;
using lumera::math::lattice::kem::Seed;

// The stem is a string_view, so it becomes a string before the letter is appended. On the main
// network "dorab" and 'm' give "dorabm".
std::string human_readable_part(const Network& network) {
  return std::string(kAddressStem) + application::config::network::address_letter(network);
}

void encode_ring_element(const CyclotomicRingElement& element, BinaryWriter& w) {
  for (const BFieldElement& c : element.coefficients) c.encode_binary(w);
}

// REQUIRES: 512 bytes remain.
CyclotomicRingElement decode_ring_element(BinaryReader& r) {
  CyclotomicRingElement element;
  for (BFieldElement& c : element.coefficients) c = *BFieldElement::decode_binary(r);
  return element;
}

}  // namespace

std::string GenerationReceivingAddress::debug_string() const {
  return fmt::format(
      "GenerationReceivingAddress {{ receiver_identifier: {}, encryption_key: {}, "
      "receiver_postimage: {}, lock_postimage: {} }}",
      receiver_identifier.debug_string(), encryption_key.debug_string(),
      receiver_postimage.debug_string(), lock_postimage.debug_string());
}

// Ring elements are written back to back with no count, so the reader relies on the array sizes of
// PublicKey alone. Changing a field's order or width here means changing decode_binary and
// kBinarySize with it.
void GenerationReceivingAddress::encode_binary(BinaryWriter& w) const {
  receiver_identifier.encode_binary(w);
  w.put_bytes(encryption_key.seed);
  for (const CyclotomicRingElement& element : encryption_key.ga.elements) {
    encode_ring_element(element, w);
  }
  lumera::tip5::encode_digest_binary(receiver_postimage, w);
  lumera::tip5::encode_digest_binary(lock_postimage, w);
}

tl::expected<GenerationReceivingAddress, BinaryError> GenerationReceivingAddress::decode_binary(
    BinaryReader& r) {
  // Checked up front so that a short input consumes nothing.
  if (r.remaining() < kBinarySize) return tl::unexpected(lumera::unexpected_end());
  // The reads below are dereferenced without a check. They consume 8 + 32 + 2,048 + 40 + 40 =
  // 2,168 bytes, exactly the amount tested above, so that test must stay first and kBinarySize
  // must match the sum.
  GenerationReceivingAddress address;
  address.receiver_identifier = *BFieldElement::decode_binary(r);
  const auto seed = *r.bytes(address.encryption_key.seed.size());
  std::copy(seed.begin(), seed.end(), address.encryption_key.seed.begin());
  for (CyclotomicRingElement& element : address.encryption_key.ga.elements) {
    element = decode_ring_element(r);
  }
  address.receiver_postimage = *lumera::tip5::decode_digest_binary(r);
  address.lock_postimage = *lumera::tip5::decode_digest_binary(r);
  return address;
}

std::string GenerationReceivingAddress::to_bech32m(const Network& network) const {
  BinaryWriter w;
  encode_binary(w);
  // 2,168 bytes are 17,344 bits, which fill 3,469 five-bit characters, the last one padded by a
  // single bit. Six characters of human-readable part, the separator and six of checksum bring the
  // text to 3,482.
  auto text = bech32::encode(human_readable_part(network), bech32::bytes_to_base32(w.bytes()),
                             bech32::Variant::kBech32m);
  // The human-readable part is fixed and the values are 5-bit by construction.
  LUMERA_CHECK(text.has_value(), "bech32m encoding of a generation address must succeed");
  return *std::move(text);
}

tl::expected<GenerationReceivingAddress, std::string> GenerationReceivingAddress::from_bech32m(
    std::string_view text, const Network& network) {
  // Prefix matching lets through a part that goes on after the network's letter, such as "dorabmx"
  // on the main network. Errors found at this stage are handed to the caller unchanged.
  auto payload =
      common::read_address_payload(text, human_readable_part(network), common::HrpMatch::kPrefix);
  if (!payload) return tl::unexpected(std::move(payload.error()));
  BinaryReader r(*payload);
  auto address = decode_binary(r);
  if (!address) {
    return tl::unexpected("Could not decode bech32m address because of error: " +
                          address.error().message);
  }
  return *std::move(address);
}

GenerationSpendingKey GenerationSpendingKey::derive_from_seed(const Digest& seed) {
  GenerationSpendingKey key;
  key.seed = seed;
  key.receiver_preimage = common::derive_receiver_preimage(seed);
  key.unlock_key = common::derive_unlock_key(seed);
  key.decryption_key =
      lumera::math::lattice::kem::keygen(common::shake256_of_seed(seed)).secret_key;
  key.receiver_identifier = common::derive_receiver_id(seed);

  // to_address reads the seed, the identifier, the preimage and the unlock key, so these must be
  // set before this call. The check uses the main network whatever network the key will serve, as
  // a key does not record one.
  const GenerationReceivingAddress address = key.to_address();
  internal::check_address_text(address, address.to_bech32m(Network::main()));
  return key;
}

GenerationReceivingAddress GenerationSpendingKey::to_address() const {
  GenerationReceivingAddress address;
  address.receiver_identifier = receiver_identifier;
  address.encryption_key =
      lumera::math::lattice::kem::keygen(common::shake256_of_seed(seed)).public_key;
  address.receiver_postimage = common::postimage(receiver_preimage);
  address.lock_postimage = common::postimage(unlock_key);
  return address;
}

namespace internal {

void check_address_text(const GenerationReceivingAddress& address, std::string_view text) {
  const auto decoded = GenerationReceivingAddress::from_bech32m(text, Network::main());
  // The first test guards the dereference in the second. Text that reads well but yields a
  // different address fails just as unreadable text does.
  if (!decoded || *decoded != address) {
    lumera::panic_fmt("encoding/decoding from bech32m must succeed. Receiving address was: {}",
                      address.debug_string());
  }
}

}  // namespace internal
}  // namespace veltor_cash::state::wallet::address::generation_address
