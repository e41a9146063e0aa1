/*
 * Turns values into a flat byte sequence and reads them back in the same order. The writer either
 * appends to its buffer or, in counting mode, only adds up sizes, so both passes of a two-pass
 * write run the same encoding code. The reader moves one cursor forward, checking the remaining
 * length before it touches a byte, and reports failures as values. Nothing in the bytes marks a
 * type, so reads must follow the order and widths of the writes.
 */
#include "lumera/binary.h"

namespace lumera {

BinaryError unexpected_end() { return BinaryError{"io error: unexpected end of file"}; }

void BinaryWriter::put_le(uint64_t v, int n_bytes) {
  if (size_only_) {
    counted_ += static_cast<std::size_t>(n_bytes);
    return;
  }
  // Lowest byte first: 0x01020304 with a width of 4 is stored as 04 03 02 01.
  for (int i = 0; i < n_bytes; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void BinaryWriter::put_u128(unsigned __int128 v) {
  // The low half goes first, which keeps all 16 bytes little-endian; u128() reads the halves in
  // this order.
  put_u64(static_cast<uint64_t>(v));
  put_u64(static_cast<uint64_t>(v >> 64));
}

void BinaryWriter::put_bytes(std::span<const uint8_t> bytes) {
  if (size_only_) {
    counted_ += bytes.size();
    return;
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void BinaryWriter::put_string(std::string_view s) {
  put_len(s.size());
  if (size_only_) {
    counted_ += s.size();
    return;
  }
  bytes_.insert(bytes_.end(), s.begin(), s.end());
}

tl::expected<uint64_t, BinaryError> BinaryReader::le(int n_bytes) {
  if (remaining() < static_cast<std::size_t>(n_bytes)) return tl::unexpected(unexpected_end());
  uint64_t v = 0;
  for (int i = 0; i < n_bytes; ++i) v |= static_cast<uint64_t>(bytes_[pos_ + i]) << (8 * i);
  pos_ += n_bytes;
  return v;
}

tl::expected<uint8_t, BinaryError> BinaryReader::u8() {
  return le(1).map([](uint64_t v) { return static_cast<uint8_t>(v); });
}

tl::expected<bool, BinaryError> BinaryReader::boolean() {
  if (remaining() < 1) return tl::unexpected(unexpected_end());
  const uint8_t b = bytes_[pos_];
  // The cursor has not moved yet, so a refused byte can still be read as another type.
  if (b > 1) {
    return tl::unexpected(
        BinaryError{"invalid value: integer `" + std::to_string(b) + "`, expected a boolean"});
  }
  ++pos_;
  return b == 1;
}

tl::expected<uint32_t, BinaryError> BinaryReader::u32() {
  return le(4).map([](uint64_t v) { return static_cast<uint32_t>(v); });
}

tl::expected<uint64_t, BinaryError> BinaryReader::u64() { return le(8); }

tl::expected<unsigned __int128, BinaryError> BinaryReader::u128() {
  // Checking all 16 bytes up front lets both halves be dereferenced unchecked and keeps a short
  // input from consuming just the low half.
  if (remaining() < 16) return tl::unexpected(unexpected_end());
  const uint64_t lo = *le(8);
  const uint64_t hi = *le(8);
  return (static_cast<unsigned __int128>(hi) << 64) | lo;
}

tl::expected<__int128, BinaryError> BinaryReader::i128() {
  return u128().map([](unsigned __int128 v) { return static_cast<__int128>(v); });
}

tl::expected<std::size_t, BinaryError> BinaryReader::len(std::size_t min_item_bytes) {
  if (remaining() < 8) return tl::unexpected(unexpected_end());
  const std::size_t start = pos_;
  const uint64_t n = *le(8);
  // Dividing avoids the overflow that n * min_item_bytes could have. With 8 bytes left and items
  // of 8, a count of 1 passes and 2 is refused. A minimum of 0 turns the check off, so the count
  // is then unbounded.
  if (min_item_bytes != 0 && n > remaining() / min_item_bytes) {
    pos_ = start;
    return tl::unexpected(unexpected_end());
  }
  return static_cast<std::size_t>(n);
}

tl::expected<std::span<const uint8_t>, BinaryError> BinaryReader::bytes(std::size_t n) {
  if (remaining() < n) return tl::unexpected(unexpected_end());
  // The result is a view into the reader's input, not a copy.
  auto out = bytes_.subspan(pos_, n);
  pos_ += n;
  return out;
}

tl::expected<std::string, BinaryError> BinaryReader::string() {
  const std::size_t start = pos_;
  auto n = len(1);
  if (!n) return tl::unexpected(n.error());
  auto b = bytes(*n);
  if (!b) {
    pos_ = start;
    return tl::unexpected(b.error());
  }
  return std::string(b->begin(), b->end());
}

}  // namespace lumera
