/*
 * Turns a seed phrase into its entropy in two stages. normalize goes from UTF-8 to UTF-16, splits
 * and decomposes the text with ICU, and converts it back; entropy_from_phrase looks up the words,
 * packs their indices into bits and verifies the checksum. The second stage splits only at the
 * plain space and compares bytes exactly, so raw input has to pass through the first. The
 * container wipes behind Wiped are defined here as well.
 */
#include "veltor_native/bip39/mnemonic.h"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <type_traits>

#include "lumera/panic.h"

namespace veltor_native::bip39 {

// Unlike a plain memset, OPENSSL_cleanse is not optimised away when the memory is about to die.
void internal::cleanse(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

template <typename T>
void Wiped<T>::wipe_buffers(T& value) {
  if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    // The whole capacity is wiped, since bytes beyond the current size can still hold earlier
    // text.
    for (std::string& s : value) OPENSSL_cleanse(s.data(), s.capacity());
    value.clear();
  } else if (value.capacity() > 0) {
    // For a short string data() points into the object itself, so this also clears what a move
    // leaves behind there. The size stays as it was.
    OPENSSL_cleanse(value.data(), value.capacity() * sizeof(typename T::value_type));
  }
}
// wipe_buffers is defined only in this source file, so each container type used with Wiped needs
// an instantiation here or linking fails. Trivially copyable types don't reach it.
template class Wiped<std::string>;
template class Wiped<std::u16string>;
template class Wiped<std::vector<uint8_t>>;
template class Wiped<std::vector<uint16_t>>;
template class Wiped<std::vector<std::string>>;

namespace {

using U16 = Wiped<std::u16string>;

U16 to_utf16(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // With no destination this call only measures, and for non-empty text it sets a buffer overflow
  // status. Malformed UTF-8 becomes U+FFFD instead of an error.
  u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
  U16 out(std::u16string(static_cast<std::size_t>(length), u'\0'));
  // ICU functions return at once when the status already holds a failure, so it must be reset
  // before the real conversion.
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out->data(), length, &length, text.data(), static_cast<int32_t>(text.size()),
                       0xFFFD, nullptr, &status);
  // The exact-size buffer has no room for a terminator; ICU reports that as a warning, which
  // U_SUCCESS accepts.
  LUMERA_CHECK(U_SUCCESS(status), "UTF-8 to UTF-16 conversion failed");
  return out;
}

Wiped<std::string> to_utf8(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  Wiped<std::string> out(std::string(static_cast<std::size_t>(length), '\0'));
  status = U_ZERO_ERROR;
  u_strToUTF8(out->data(), length, &length, text.data(), static_cast<int32_t>(text.size()),
              &status);
  LUMERA_CHECK(U_SUCCESS(status), "UTF-16 to UTF-8 conversion failed");
  return out;
}

void append_nfkd(std::u16string_view piece, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance, so it must not be closed.
  const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
  LUMERA_CHECK(U_SUCCESS(status), "NFKD normalizer unavailable");
  const int32_t length =
      unorm2_normalize(nfkd, piece.data(), static_cast<int32_t>(piece.size()), nullptr, 0, &status);
  // The normalised piece goes through its own wiped buffer and is then appended within the room
  // the caller reserved.
  U16 normalized(std::u16string(static_cast<std::size_t>(length), u'\0'));
  status = U_ZERO_ERROR;
  unorm2_normalize(nfkd, piece.data(), static_cast<int32_t>(piece.size()), normalized->data(),
                   length, &status);
  LUMERA_CHECK(U_SUCCESS(status), "NFKD normalization failed");
  out.append(*normalized);
}

// In each row words * 11 == entropy_bytes * 8 + checksum_bits; for 12 words, 132 = 128 + 4.
struct WordCountInfo {
  std::size_t words, entropy_bytes, checksum_bits;
};
constexpr WordCountInfo kCounts[] = {
    {12, 16, 4}, {15, 20, 5}, {18, 24, 6}, {21, 28, 7}, {24, 32, 8}};

}  // namespace

Wiped<std::string> normalize(std::string_view phrase) {
  const U16 text = to_utf16(phrase);
  // Room for the whole text: appending never reallocates, so no unwiped copy is left behind.
  U16 joined{std::u16string()};
  joined->reserve(text->size() * 18 + 1);  // NFKD expands a code unit to at most 18
  const std::u16string& t = *text;
  const int32_t n = static_cast<int32_t>(t.size());
  int32_t i = 0;
  while (i < n) {
    // U16_NEXT moves i past one or two code units, so the start of the character is saved first.
    int32_t start = i, end = i;
    UChar32 c;
    U16_NEXT(t.data(), i, n, c);
    if (u_isUWhiteSpace(c)) continue;
    // A piece runs to the next white space.
    end = i;
    // Reads ahead through `next`, so `end` stops before the white space. For "ab c" the first
    // piece is units 0 to 2, and the outer loop then skips the space.
    while (end < n) {
      int32_t next = end;
      U16_NEXT(t.data(), next, n, c);
      if (u_isUWhiteSpace(c)) break;
      end = next;
    }
    if (!joined->empty()) joined->push_back(u' ');
    append_nfkd(std::u16string_view(t.data() + start, static_cast<std::size_t>(end - start)),
                *joined);
    i = end;
  }
  return to_utf8(*joined);
}

tl::expected<Wiped<std::vector<uint8_t>>, std::string> entropy_from_phrase(
    std::string_view normalized_phrase) {
  std::vector<uint16_t> indices;
  std::size_t from = 0;
  for (;;) {
    const std::size_t space = normalized_phrase.find(' ', from);
    const std::string_view word = normalized_phrase.substr(
        from, space == std::string_view::npos ? std::string_view::npos : space - from);
    const auto& words = internal::kEnglishWords;
    // The binary search relies on the list's byte order. It returns the first entry not less than
    // the word, so equality still has to be checked.
    const auto it = std::lower_bound(words.begin(), words.end(), word);
    if (it == words.end() || *it != word) {
      // The indices reveal the words and aren't yet held by a Wiped here, so this exit clears them
      // itself.
      OPENSSL_cleanse(indices.data(), indices.capacity() * sizeof(uint16_t));
      return tl::unexpected(std::string("invalid word in phrase"));
    }
    indices.push_back(static_cast<uint16_t>(it - words.begin()));
    if (space == std::string_view::npos) break;
    from = space + 1;
  }
  const Wiped<std::vector<uint16_t>> wiped_indices(std::move(indices));
  const auto info = std::find_if(std::begin(kCounts), std::end(kCounts),
                                 [&](const auto& c) { return c.words == wiped_indices->size(); });
  if (info == std::end(kCounts)) {
    return tl::unexpected(
        fmt::format("invalid number of words in phrase: {}", wiped_indices->size()));
  }
  // 33 bytes hold the largest phrase, 24 * 11 = 264 bits. The count check above must come first,
  // because 30 words would run past the end.
  Wiped<std::vector<uint8_t>> bits(std::vector<uint8_t>(33, 0));
  std::size_t bit = 0;
  for (const uint16_t index : *wiped_indices) {
    // Bits go in from the top: index 3 as the first word sets bits 9 and 10, making the second
    // byte 0x60.
    for (int b = 10; b >= 0; --b, ++bit) {
      if ((index >> b) & 1) (*bits)[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
  }
  Wiped<std::vector<uint8_t>> entropy(
      std::vector<uint8_t>(bits->begin(), bits->begin() + static_cast<long>(info->entropy_bytes)));
  // The checksum sits in the top bits of the byte after the entropy: for 12 words the upper 4 bits
  // of byte 16, for 24 words all of byte 32.
  const uint8_t checksum = (*bits)[info->entropy_bytes] >> (8 - info->checksum_bits);
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(entropy->data(), entropy->size(), digest);
  const uint8_t expected = digest[0] >> (8 - info->checksum_bits);
  OPENSSL_cleanse(digest, sizeof digest);
  if (checksum != expected) return tl::unexpected(std::string("invalid checksum"));
  return entropy;
}

}  // namespace veltor_native::bip39
