/*
 * Turns a seed digest into the values wallet keys are built from, and turns address text back into
 * payload bytes. The three seed derivations go through derive_in_domain and differ in the domain
 * number alone, so two of them sharing a number would yield the same digest. read_address_payload
 * stands apart: it works on text and returns failures as messages.
 */
#include "veltor_cash/state/wallet/address/common.h"

#include <algorithm>

#include "lumera/binary.h"
#include "lumera/tip5/tip5.h"
#include "veltor_cash/state/wallet/address/bech32.h"

namespace veltor_cash::state::wallet::address::common {

using lumera::tip5::Tip5;

// The domain goes after the five seed elements, making a six-element input; moving it would change
// the keys derived from existing seeds.
Digest derive_in_domain(const Digest& seed, uint64_t domain) {
  std::array<BFieldElement, Digest::kLen + 1> input;
  std::copy(seed.values.begin(), seed.values.end(), input.begin());
  input.back() = BFieldElement(domain);
  return Tip5::hash_varlen(input);
}

Digest derive_receiver_preimage(const Digest& seed) {
  return derive_in_domain(seed, kReceiverPreimageDomain);
}

Digest derive_unlock_key(const Digest& seed) { return derive_in_domain(seed, kUnlockKeyDomain); }

BFieldElement derive_receiver_id(const Digest& seed) {
  return derive_in_domain(seed, kReceiverIdentifierDomain).values[0];
}

Digest postimage(const Digest& preimage) { return Tip5::hash_pair(preimage, Digest{}); }

lumera::math::lattice::kem::Seed shake256_of_seed(const Digest& seed) {
  lumera::BinaryWriter w;
  lumera::tip5::encode_digest_binary(seed, w);
  return lumera::math::lattice::kem::shake256(w.bytes());
}

tl::expected<std::vector<uint8_t>, std::string> read_address_payload(std::string_view text,
                                                                     std::string_view hrp,
                                                                     HrpMatch match) {
  auto decoded = bech32::decode(text);
  if (!decoded) return tl::unexpected(std::move(decoded.error()));
  // Tested before the prefix, so a bech32 text that also has a wrong prefix gets the variant
  // message.
  if (decoded->variant != bech32::Variant::kBech32m) {
    return tl::unexpected(std::string("Can only decode bech32m addresses."));
  }
  // The codec hands the part back in lower case; `hrp` is lower case too.
  const bool matches = match == HrpMatch::kExact ? decoded->hrp == hrp
                                                 : std::string_view(decoded->hrp).starts_with(hrp);
  if (!matches) {
    return tl::unexpected(
        std::string("Could not decode bech32m address because of invalid prefix"));
  }
  // Regrouping can still fail after the checks above, and its error is passed on unchanged.
  return bech32::base32_to_bytes(decoded->data);
}

}  // namespace veltor_cash::state::wallet::address::common
