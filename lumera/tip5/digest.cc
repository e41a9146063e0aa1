/*
 * Converts digests to and from hexadecimal text, JSON strings and compact binary, and prints their
 * Debug text. Text and binary share one layout, five 64-bit words with the low byte first, but
 * differ in strictness: text refuses a word of p or more, while binary reduces it. The JSON
 * readers go through the text form and shorten its detailed errors to fixed phrases.
 */
#include "lumera/tip5/digest.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "lumera/json.h"

namespace lumera::tip5 {
namespace {

using math::BFieldElement;

// Assembling the word by shifts makes the result independent of the host's byte order. The cast
// comes before the shift because a byte promoted to int could not be shifted by up to 56 bits.
uint64_t load_le64(const uint8_t* bytes) {
  uint64_t w = 0;
  for (int i = 0; i < 8; ++i) w |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return w;
}

tl::expected<Digest, std::string> decode_digest_json(const nlohmann::json& value) {
  // This has to come first, since get_ref throws when the value is not a string.
  if (!value.is_string()) return tl::unexpected(json_invalid_type(value, "a string"));
  auto d = Digest::try_from_hex(value.get_ref<const std::string&>());
  if (!d) {
    // A wrong byte count and a non-canonical word both end up as "digest error".
    return tl::unexpected(std::string(
        d.error().kind == DigestError::Kind::kHexDecoding ? "hex decoding error" : "digest error"));
  }
  return *d;
}

}  // namespace

std::string Digest::to_hex() const {
  std::array<uint8_t, kBytes> bytes;
  for (std::size_t i = 0; i < kLen; ++i) {
    const uint64_t v = values[i].value();
    // Low byte first: a word of 1 becomes the digits 01 followed by fourteen zeros.
    for (int b = 0; b < 8; ++b) bytes[8 * i + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  return hex_encode(bytes);
}

tl::expected<Digest, DigestError> Digest::try_from_hex(std::string_view text) {
  auto bytes = hex_decode(text);
  if (!bytes) {
    DigestError e;
    e.hex = bytes.error();
    e.message = "hex decoding error: " + bytes.error().message;
    return tl::unexpected(std::move(e));
  }
  if (bytes->size() != kBytes) {
    DigestError e;
    e.kind = DigestError::Kind::kByteCount;
    e.byte_count = bytes->size();
    e.message = fmt::format("digest error: expected {} bytes, got {}", kBytes, bytes->size());
    return tl::unexpected(std::move(e));
  }
  Digest d;
  for (std::size_t i = 0; i < kLen; ++i) {
    const uint64_t w = load_le64(bytes->data() + 8 * i);
    // Without this refusal the constructor would reduce the word, so p would read as 0 and one
    // digest would have several texts.
    if (w >= BFieldElement::kP) {
      DigestError e;
      e.kind = DigestError::Kind::kNotCanonical;
      e.word = w;
      e.message = fmt::format("digest error: {} is not a canonical field value", w);
      return tl::unexpected(std::move(e));
    }
    d.values[i] = BFieldElement(w);
  }
  return d;
}

std::string Digest::debug_string(math::DebugStyle style) const {
  if (!style.pretty) {
    std::string out = "Digest([";
    for (std::size_t i = 0; i < kLen; ++i) {
      if (i != 0) out += ", ";
      out += values[i].debug_string(style);
    }
    return out + "])";
  }
  // Nested values are indented by the depth of their line.
  std::string out = "Digest(\n    [\n";
  for (const BFieldElement& v : values) {
    out += "        ";
    for (char ch : v.debug_string(style)) {
      out += ch;
      // An element's pretty text spans several lines, so each line break inside it needs the outer
      // indent of eight spaces again.
      if (ch == '\n') out += "        ";
    }
    out += ",\n";
  }
  return out + "    ],\n)";
}

std::ostream& operator<<(std::ostream& os, const Digest& d) { return os << d.debug_string(); }

tl::expected<Digest, std::string> decode_digest_json_map_value(const nlohmann::json& value) {
  return decode_digest_json(value);
}

tl::expected<Digest, std::string> decode_digest_json_seq_element(const nlohmann::json& value) {
  return decode_digest_json(value);
}

void encode_digest_binary(const Digest& d, BinaryWriter& w) {
  for (const BFieldElement& v : d.values) w.put_u64(v.value());
}

tl::expected<Digest, BinaryError> decode_digest_binary(BinaryReader& r) {
  auto bytes = r.bytes(Digest::kBytes);
  if (!bytes) return tl::unexpected(bytes.error());
  Digest d;
  for (std::size_t i = 0; i < Digest::kLen; ++i) {
    d.values[i] = BFieldElement(load_le64(bytes->data() + 8 * i));
  }
  return d;
}

tl::expected<std::optional<Digest>, BinaryError> decode_digest_list_item_binary(
    BinaryReader& r, std::size_t& items_left) {
  // An empty optional marks the end of the sequence, which keeps it apart from a read error.
  if (items_left == 0) return std::optional<Digest>();
  auto d = decode_digest_binary(r);
  if (!d) return tl::unexpected(d.error());
  // Counted down after a successful read, so a failed one leaves items_left as it was.
  --items_left;
  return std::optional<Digest>(*d);
}

}  // namespace lumera::tip5
