/*
 * Supplies the Merkle tree cut-off from an environment variable, parsed strictly and cached per
 * thread. The first request on a thread goes through from_env and parse and fills the optional;
 * later ones return the stored value.
 */
#include "lumera/config/config.h"

#include <cstdlib>
#include <limits>

namespace lumera::config {

constinit thread_local Config CONFIG;

MerkleTreeParallelizationCutoff MerkleTreeParallelizationCutoff::from_env() {
  return parse(std::getenv(kMerkleTreeParallelizationCutoffVariable));
}

MerkleTreeParallelizationCutoff MerkleTreeParallelizationCutoff::parse(const char* text) {
  constexpr MerkleTreeParallelizationCutoff kFallback{kDefault};
  if (text == nullptr) return kFallback;
  const char* digit = text[0] == '+' ? text + 1 : text;
  if (*digit == '\0') return kFallback;
  uint64_t value = 0;
  for (; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return kFallback;
    const auto d = static_cast<uint64_t>(*digit - '0');
    // Tests for overflow before multiplying. With value 1844674407370955161, a next digit of 5
    // gives exactly 2^64 - 1 and passes, while 6 is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - d) / 10) return kFallback;
    value = value * 10 + d;
  }
  return {value < kMinimum ? kMinimum : value};
}

uint64_t Config::merkle_tree_parallelization_cutoff_value() {
  if (!merkle_tree_parallelization_cutoff) {
    merkle_tree_parallelization_cutoff = MerkleTreeParallelizationCutoff::from_env();
  }
  return merkle_tree_parallelization_cutoff->value;
}

}  // namespace lumera::config
