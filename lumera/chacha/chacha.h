// ChaCha as a seedable stream of random words: the block function with a chosen number of
// rounds over the original layout (four constants, a 32-byte key, a 64-bit block counter from
// 0 in words 12-13, a 64-bit nonce of 0 in words 14-15), its key-stream words in order. Not
// thread-safe: a stream belongs to one thread; streams with equal keys give equal words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lumera::chacha {

using Block = std::array<uint32_t, 16>;

// The block function: `rounds` rounds (an even number; two per double round) over `input`,
// then the input added word by word.
[[nodiscard]] Block block(const Block& input, unsigned rounds);

// The input block for `key` (read as eight little-endian words), block `counter`, nonce 0.
[[nodiscard]] Block input_block(std::span<const uint8_t, 32> key, uint64_t counter);

class ChaChaStream {
 public:
  // Blocks computed at a time; the words come out in block order either way.
  static constexpr std::size_t kBlocksPerBatch = 4;

  // Throws Panic "ChaCha takes an even number of rounds" for an odd or zero count.
  ChaChaStream(std::span<const uint8_t, 32> key, unsigned rounds);

  // The next key-stream word.
  [[nodiscard]] uint32_t next_u32() {
    if (position_ == buffer_.size()) refill();
    return buffer_[position_++];
  }
  // The next two words, the first as the low half.
  [[nodiscard]] uint64_t next_u64() {
    const uint64_t low = next_u32();
    return low | (uint64_t{next_u32()} << 32);
  }
  // next_u64(): the stream as a source of 64-bit words, for lumera::math's samplers.
  [[nodiscard]] uint64_t operator()() { return next_u64(); }
  // The low byte of the next word; the whole word is used up.
  [[nodiscard]] uint8_t next_byte() { return static_cast<uint8_t>(next_u32()); }

 private:
  void refill();

  std::array<uint8_t, 32> key_;
  unsigned rounds_;
  uint64_t next_block_ = 0;
  std::array<uint32_t, 16 * kBlocksPerBatch> buffer_{};
  std::size_t position_ = 16 * kBlocksPerBatch;
};

// The stream of 12 rounds keyed with `seed`.
[[nodiscard]] inline ChaChaStream chacha12(std::span<const uint8_t, 32> seed) {
  return ChaChaStream(seed, 12);
}

}  // namespace lumera::chacha
