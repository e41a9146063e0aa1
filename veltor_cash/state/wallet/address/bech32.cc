/*
 * Writes and reads checksummed bech32 text, and regroups bytes into the 5-bit values that such
 * text carries. Both encode and decode run the lower-cased human-readable part and then the data
 * through Polymod. Encode picks the last six values so that the remainder equals the variant's
 * constant, and decode learns the variant from that remainder. Regrouping is a separate step: a
 * caller runs bytes_to_base32 before encode and base32_to_bytes after decode, and only the latter
 * checks padding.
 */
#include "veltor_cash/state/wallet/address/bech32.h"

#include <fmt/format.h>

#include <array>

namespace veltor_cash::state::wallet::address::bech32 {
namespace {

constexpr std::string_view kAlphabet = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::size_t kChecksumLength = 6;
constexpr char kSeparator = '1';

// The value of each lower-case alphabet letter, -1 for every other byte.
constexpr std::array<int8_t, 256> kAlphabetValues = [] {
  std::array<int8_t, 256> values{};
  // Zero is a real value, that of 'q', so absent letters need -1. The letters run from 'q' = 0 to
  // 'l' = 31; '1', 'b', 'i' and 'o' are not among them.
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
  return values;
}();

// What the checksum polynomial leaves over a valid text of each variant.
constexpr uint32_t checksum_constant(Variant variant) {
  return variant == Variant::kBech32 ? 1u : 0x2bc830a3u;
}

// The remainder of the BCH code over GF(32) that the checksum is made of, fed one 5-bit value
// at a time.
class Polymod {
 public:
  void feed(uint8_t value) {
    constexpr uint32_t kGenerator[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    // The state has 30 bits. Its top five are taken out before the shift, since they decide which
    // generator words are folded back in.
    const uint32_t top = chk_ >> 25;
    chk_ = ((chk_ & 0x1ffffff) << 5) ^ value;
    // 0u minus the bit is all ones for 1 and zero for 0, so the word is applied or skipped without
    // a branch.
    for (int i = 0; i < 5; ++i) chk_ ^= kGenerator[i] & (0u - ((top >> i) & 1u));
  }
  // The human-readable part enters as its high bits, a zero, then its low bits.
  void feed_hrp(std::string_view lower_hrp) {
    // For "a", code 97, the values fed are 3, then the zero, then 1. Upper case would give other
    // high bits, hence the lower-cased argument.
    for (char c : lower_hrp) feed(static_cast<uint8_t>(c) >> 5);
    feed(0);
    for (char c : lower_hrp) feed(static_cast<uint8_t>(c) & 31);
  }
  [[nodiscard]] uint32_t value() const { return chk_; }

 private:
  // Starting at 1 makes leading zero values count; from 0, feeding a zero would leave the state
  // unchanged.
  uint32_t chk_ = 1;
};

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The whole character that begins at `text[pos]`: one byte, or a UTF-8 lead byte with its
// continuation bytes.
std::string_view character_at(std::string_view text, std::size_t pos) {
  std::size_t end = pos + 1;
  // A stray continuation byte, 0x80 to 0xbf, is below this bound and is returned alone.
  if (static_cast<uint8_t>(text[pos]) >= 0xc0) {
    while (end < text.size() && (static_cast<uint8_t>(text[end]) & 0xc0) == 0x80) ++end;
  }
  return text.substr(pos, end - pos);
}

std::string invalid_character(std::string_view text, std::size_t pos) {
  return fmt::format("invalid character (code={})", character_at(text, pos));
}

std::string invalid_data_point(uint8_t value) {
  return fmt::format("invalid data point ({})", value);
}

}  // namespace

tl::expected<std::string, std::string> encode(std::string_view hrp, std::span<const uint8_t> data,
                                              Variant variant) {
  if (hrp.empty() || hrp.size() > kMaxHrpLength)
    return tl::unexpected(std::string("invalid length"));
  bool has_lower = false, has_upper = false;
  for (std::size_t i = 0; i < hrp.size(); ++i) {
    const auto code = static_cast<uint8_t>(hrp[i]);
    if (code < 33 || code > 126) return tl::unexpected(invalid_character(hrp, i));
    has_lower |= is_lower(hrp[i]);
    has_upper |= is_upper(hrp[i]);
  }
  // Judged only after the whole part is scanned, so an invalid character anywhere in it is
  // reported first.
  if (has_lower && has_upper) return tl::unexpected(std::string("mixed-case strings not allowed"));

  std::string text;
  text.reserve(hrp.size() + 1 + data.size() + kChecksumLength);
  for (char c : hrp) text.push_back(to_lower(c));
  Polymod polymod;
  // At this point text holds just the lower-cased part; the separator is appended afterwards
  // because it does not enter the checksum.
  polymod.feed_hrp(text);
  text.push_back(kSeparator);
  for (uint8_t v : data) {
    if (v >= 32) return tl::unexpected(invalid_data_point(v));
    polymod.feed(v);
    text.push_back(kAlphabet[v]);
  }
  // Six zeros hold the places of the checksum letters. Replacing them with the remainder XOR the
  // constant makes the decoder's remainder come out as that constant.
  for (std::size_t i = 0; i < kChecksumLength; ++i) polymod.feed(0);
  const uint32_t checksum = polymod.value() ^ checksum_constant(variant);
  for (std::size_t i = 0; i < kChecksumLength; ++i) {
    // Most significant group first: the shift is 25 for the first letter and 0 for the sixth.
    text.push_back(kAlphabet[(checksum >> (5 * (kChecksumLength - 1 - i))) & 31]);
  }
  return text;
}

tl::expected<Decoded, std::string> decode(std::string_view text) {
  // The last '1' is the separator because the data alphabet has no '1', while the human-readable
  // part may contain some.
  const std::size_t separator = text.rfind(kSeparator);
  if (separator == std::string_view::npos) {
    return tl::unexpected(std::string("missing human-readable separator, \"1\""));
  }
  const std::string_view hrp = text.substr(0, separator);
  const std::string_view data = text.substr(separator + 1);
  if (hrp.empty() || hrp.size() > kMaxHrpLength || data.size() < kChecksumLength) {
    return tl::unexpected(std::string("invalid length"));
  }

  bool has_lower = false, has_upper = false;
  Decoded out;
  out.hrp.reserve(hrp.size());
  for (std::size_t i = 0; i < hrp.size(); ++i) {
    const auto code = static_cast<uint8_t>(hrp[i]);
    if (code < 33 || code > 126) return tl::unexpected(invalid_character(text, i));
    has_lower |= is_lower(hrp[i]);
    has_upper |= is_upper(hrp[i]);
    out.hrp.push_back(to_lower(hrp[i]));
  }
  std::vector<uint8_t> values(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    // The table knows lower-case letters only, so the lookup folds case, while the flags below
    // look at the original character.
    const int8_t v = kAlphabetValues[static_cast<uint8_t>(to_lower(c))];
    if (v < 0) return tl::unexpected(invalid_character(text, separator + 1 + i));
    has_lower |= is_lower(c);
    has_upper |= is_upper(c);
    values[i] = static_cast<uint8_t>(v);
  }
  // The flags span both parts, so "A1lqfn3a" is refused although neither part mixes cases by
  // itself.
  if (has_lower && has_upper) return tl::unexpected(std::string("mixed-case strings not allowed"));

  Polymod polymod;
  polymod.feed_hrp(out.hrp);
  for (uint8_t v : values) polymod.feed(v);
  if (polymod.value() == checksum_constant(Variant::kBech32m)) {
    out.variant = Variant::kBech32m;
  } else if (polymod.value() == checksum_constant(Variant::kBech32)) {
    out.variant = Variant::kBech32;
  } else {
    return tl::unexpected(std::string("invalid checksum"));
  }
  // The checksum values were needed for the remainder above and are cut off only now.
  values.resize(values.size() - kChecksumLength);
  out.data = std::move(values);
  return out;
}

std::vector<uint8_t> bytes_to_base32(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  // The quotient 8n/5 rounded up: 1 byte needs 2 groups, 5 bytes need exactly 8.
  out.reserve((8 * bytes.size() + 4) / 5);
  uint32_t acc = 0;
  int bits = 0;
  for (uint8_t b : bytes) {
    acc = ((acc << 8) | b) & 0x1fff;  // at most 12 bits are ever pending
    bits += 8;
    // Can run twice for one byte: with 4 bits pending, 8 more make 12, which gives two groups and
    // leaves 2 bits.
    while (bits >= 5) {
      bits -= 5;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 31));
    }
  }
  // The left shift supplies the zero padding. For the single byte 0xff, 31 is already out and the
  // three bits 111 become 11100, or 28.
  if (bits > 0) out.push_back(static_cast<uint8_t>((acc << (5 - bits)) & 31));
  return out;
}

tl::expected<std::vector<uint8_t>, std::string> base32_to_bytes(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(5 * data.size() / 8);
  uint32_t acc = 0;
  int bits = 0;
  for (uint8_t v : data) {
    if (v >= 32) return tl::unexpected(invalid_data_point(v));
    acc = ((acc << 5) | v) & 0xfff;  // at most 12 bits are ever pending
    bits += 5;
    // A plain if is enough: at most 7 bits wait before a value, so at most 12 after it, which hold
    // one whole byte.
    if (bits >= 8) {
      bits -= 8;
      // The cast drops higher bits of acc that earlier bytes have already used.
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  // Five or more bits left over mean a whole group too many. For {31, 28} two zero bits remain and
  // 0xff is returned; for {31, 29} they are 01 and the input is refused.
  if (bits >= 5 || (acc & ((1u << bits) - 1)) != 0)
    return tl::unexpected(std::string("invalid padding"));
  return out;
}

}  // namespace veltor_cash::state::wallet::address::bech32
