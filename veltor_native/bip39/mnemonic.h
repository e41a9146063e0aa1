// BIP-39 seed phrases: normalisation (words split at Unicode white space, each in NFKD), the
// English word list, and the entropy that a phrase encodes with its checksum. Every buffer
// that holds phrase material is wiped when it goes. Pure functions, safe on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <type_traits>
#include <utility>
#include <vector>

namespace veltor_native::bip39 {

inline constexpr std::size_t kWordCount = 2048;

namespace internal {
// OPENSSL_cleanse of `size` bytes at `data`.
void cleanse(void* data, std::size_t size);
}  // namespace internal

// A value whose bytes are overwritten with zeros (OPENSSL_cleanse) when it is dropped or
// assigned over, and whose source is wiped as it is taken over (moved in, or moved from
// another Wiped): a string or vector its whole capacity, a list of strings each string's
// buffer, a trivially copyable value (a digest, a key of plain words) the whole object.
// Containers: std::string, std::u16string and vectors of uint8_t, uint16_t and std::string.
template <typename T>
class Wiped {
 public:
  Wiped() = default;
  explicit Wiped(T&& value) : value_(std::move(value)) { wipe(value); }
  Wiped(Wiped&& other) noexcept : value_(std::move(other.value_)) { wipe(other.value_); }
  Wiped& operator=(Wiped&& other) noexcept {
    wipe(value_);
    value_ = std::move(other.value_);
    wipe(other.value_);
    return *this;
  }
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  ~Wiped() { wipe(value_); }

  [[nodiscard]] T& operator*() { return value_; }
  [[nodiscard]] const T& operator*() const { return value_; }
  [[nodiscard]] T* operator->() { return &value_; }
  [[nodiscard]] const T* operator->() const { return &value_; }

 private:
  static void wipe(T& value) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      internal::cleanse(&value, sizeof value);
    } else {
      wipe_buffers(value);
    }
  }
  // The containers' wipe, defined for the types listed above.
  static void wipe_buffers(T& value);
  T value_;
};

// The phrase split at Unicode white space (runs, and white space at either end, make no
// words), each piece in NFKD form, the pieces joined with single spaces.
[[nodiscard]] Wiped<std::string> normalize(std::string_view phrase);

// The entropy of a normalised phrase: its words (split at each single space) looked up in the
// English list, 11 bits each, most significant first; 12, 15, 18, 21 or 24 words, whose
// checksum (the top bits of SHA-256 of the entropy) must match. Errors, in this order:
// "invalid word in phrase" (the empty phrase is one empty word), "invalid number of words in
// phrase: <n>", "invalid checksum".
[[nodiscard]] tl::expected<Wiped<std::vector<uint8_t>>, std::string> entropy_from_phrase(
    std::string_view normalized_phrase);

namespace internal {
// The English words in list order (which is byte order).
extern const std::array<std::string_view, kWordCount> kEnglishWords;
}  // namespace internal

}  // namespace veltor_native::bip39
