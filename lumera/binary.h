// The compact binary serialization: little-endian fixed-width integers, u64 lengths and
// counts, u32 variant indices, one byte for booleans and option tags. The grammar of each
// record stands beside the record. Thread-compatible: one writer or reader per thread.
#pragma once

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumera {

struct BinaryError {
  std::string message;
  friend bool operator==(const BinaryError&, const BinaryError&) = default;
};

// The reader's error for input that ends inside a value.
[[nodiscard]] BinaryError unexpected_end();

class BinaryWriter {
 public:
  BinaryWriter() = default;
  // A writer that keeps no bytes and only counts them: the size pass of a two-pass write.
  [[nodiscard]] static BinaryWriter size_only() {
    BinaryWriter w;
    w.size_only_ = true;
    return w;
  }

  void reserve(std::size_t n) { bytes_.reserve(n); }
  // The bytes written (or counted) so far.
  [[nodiscard]] std::size_t size() const { return size_only_ ? counted_ : bytes_.size(); }

  void put_u8(uint8_t v) {
    if (size_only_) {
      ++counted_;
    } else {
      bytes_.push_back(v);
    }
  }
  void put_bool(bool v) { put_u8(v ? 1 : 0); }
  void put_u32(uint32_t v) { put_le(v, 4); }
  void put_u64(uint64_t v) { put_le(v, 8); }
  void put_u128(unsigned __int128 v);
  void put_i128(__int128 v) { put_u128(static_cast<unsigned __int128>(v)); }
  void put_len(std::size_t n) { put_u64(n); }
  void put_variant(uint32_t index) { put_u32(index); }
  void put_bytes(std::span<const uint8_t> bytes);
  // A string as its byte length, then its bytes.
  void put_string(std::string_view s);

  [[nodiscard]] const std::vector<uint8_t>& bytes() const& { return bytes_; }
  [[nodiscard]] std::vector<uint8_t> take() && { return std::move(bytes_); }

 private:
  void put_le(uint64_t v, int n_bytes);
  std::vector<uint8_t> bytes_;
  bool size_only_ = false;
  std::size_t counted_ = 0;
};

// The compact binary form of `value` in two passes: the size pass counts the bytes, then a
// buffer of exactly that size is written. T provides encode_binary(BinaryWriter&) const.
template <typename T>
[[nodiscard]] std::vector<uint8_t> serialize_exact(const T& value) {
  BinaryWriter size = BinaryWriter::size_only();
  value.encode_binary(size);
  BinaryWriter w;
  w.reserve(size.size());
  value.encode_binary(w);
  return std::move(w).take();
}

// Reads values front to back from a byte span, which must outlive the reader. A failed read
// consumes nothing. Bytes after the last value read are left alone.
class BinaryReader {
 public:
  explicit BinaryReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] tl::expected<uint8_t, BinaryError> u8();
  // One byte 0 or 1; any other byte is an error.
  [[nodiscard]] tl::expected<bool, BinaryError> boolean();
  [[nodiscard]] tl::expected<uint32_t, BinaryError> u32();
  [[nodiscard]] tl::expected<uint64_t, BinaryError> u64();
  [[nodiscard]] tl::expected<unsigned __int128, BinaryError> u128();
  [[nodiscard]] tl::expected<__int128, BinaryError> i128();
  // A u64 count of items whose encodings take at least `min_item_bytes` each; a count that
  // the remaining bytes cannot hold is an unexpected end, so callers may reserve it.
  [[nodiscard]] tl::expected<std::size_t, BinaryError> len(std::size_t min_item_bytes);
  [[nodiscard]] tl::expected<std::span<const uint8_t>, BinaryError> bytes(std::size_t n);
  [[nodiscard]] tl::expected<std::string, BinaryError> string();

  [[nodiscard]] std::size_t remaining() const { return bytes_.size() - pos_; }
  [[nodiscard]] std::size_t position() const { return pos_; }

 private:
  [[nodiscard]] tl::expected<uint64_t, BinaryError> le(int n_bytes);
  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace lumera
