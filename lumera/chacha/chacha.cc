/*
 * Produces the ChaCha key stream in batches. For each block, input_block lays out constants, key
 * and counter, and block scrambles that state; refill stores the resulting words in order for the
 * header's draw methods to hand out. The block counter carries over from batch to batch, so the
 * batch size does not affect the words.
 */
#include "lumera/chacha/chacha.h"

#include <algorithm>
#include <bit>

#include "lumera/panic.h"

namespace lumera::chacha {
namespace {

constexpr uint32_t kConstants[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

// Mixes four words in place by add, xor and rotate; each step uses the result of the one before,
// so their order is fixed.
constexpr void quarter_round(Block& x, std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
  x[a] += x[b];
  x[d] = std::rotl(x[d] ^ x[a], 16);
  x[c] += x[d];
  x[b] = std::rotl(x[b] ^ x[c], 12);
  x[a] += x[b];
  x[d] = std::rotl(x[d] ^ x[a], 8);
  x[c] += x[d];
  x[b] = std::rotl(x[b] ^ x[c], 7);
}

}  // namespace

Block block(const Block& input, unsigned rounds) {
  Block x = input;
  for (unsigned r = 0; r < rounds; r += 2) {
    quarter_round(x, 0, 4, 8, 12);
    quarter_round(x, 1, 5, 9, 13);
    quarter_round(x, 2, 6, 10, 14);
    quarter_round(x, 3, 7, 11, 15);
    // The four calls above mix the columns of the 4x4 state, these its diagonals, so changes
    // spread between columns.
    quarter_round(x, 0, 5, 10, 15);
    quarter_round(x, 1, 6, 11, 12);
    quarter_round(x, 2, 7, 8, 13);
    quarter_round(x, 3, 4, 9, 14);
  }
  // The rounds alone can be run backwards; adding the input prevents that.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] += input[i];
  return x;
}

Block input_block(std::span<const uint8_t, 32> key, uint64_t counter) {
  Block in{};
  std::copy(std::begin(kConstants), std::end(kConstants), in.begin());
  for (std::size_t i = 0; i < 8; ++i) {
    in[4 + i] = uint32_t{key[4 * i]} | uint32_t{key[4 * i + 1]} << 8 |
                uint32_t{key[4 * i + 2]} << 16 | uint32_t{key[4 * i + 3]} << 24;
  }
  // Low half first: counter 2^32 gives word 12 = 0 and word 13 = 1.
  in[12] = static_cast<uint32_t>(counter);
  in[13] = static_cast<uint32_t>(counter >> 32);
  return in;  // words 14 and 15, the nonce, stay 0
}

ChaChaStream::ChaChaStream(std::span<const uint8_t, 32> key, unsigned rounds) : rounds_(rounds) {
  // block() advances two rounds at a time, so 11 would silently run as 12, and 0 would do no
  // mixing.
  LUMERA_CHECK(rounds != 0 && rounds % 2 == 0, "ChaCha takes an even number of rounds");
  std::copy(key.begin(), key.end(), key_.begin());
}

void ChaChaStream::refill() {
  for (std::size_t b = 0; b < kBlocksPerBatch; ++b) {
    const Block out = block(input_block(key_, next_block_++), rounds_);
    std::copy(out.begin(), out.end(), buffer_.begin() + 16 * b);
  }
  position_ = 0;
}

}  // namespace lumera::chacha
