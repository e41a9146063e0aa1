// Run-time settings of lumera that come from the environment. Each thread keeps its own copy
// in `CONFIG`, filled on first use, so reading a setting needs no lock.
#pragma once

#include <cstdint>
#include <optional>

namespace lumera::config {

inline constexpr const char* kMerkleTreeParallelizationCutoffVariable =
    "LUMERA_MERKLE_TREE_PARALLELIZATION_CUTOFF";

// The smallest layer of a Merkle tree (in nodes) that is hashed on the data-parallel pool.
struct MerkleTreeParallelizationCutoff {
  static constexpr uint64_t kDefault = 512;
  static constexpr uint64_t kMinimum = 2;

  uint64_t value = kDefault;

  // The cut-off named by LUMERA_MERKLE_TREE_PARALLELIZATION_CUTOFF, read now.
  [[nodiscard]] static MerkleTreeParallelizationCutoff from_env();

  // The cut-off a setting's text names: an optional "+" and one or more ASCII digits forming a
  // value below 2^64, raised to `kMinimum`. Anything else (no setting included) is `kDefault`.
  [[nodiscard]] static MerkleTreeParallelizationCutoff parse(const char* text);

  friend bool operator==(const MerkleTreeParallelizationCutoff&,
                         const MerkleTreeParallelizationCutoff&) = default;
};

// The settings of one thread. An empty field has not been read on this thread yet.
struct Config {
  std::optional<MerkleTreeParallelizationCutoff> merkle_tree_parallelization_cutoff;

  // The thread's cut-off: read from the environment the first time, then reused, so changing
  // the variable later has no effect on this thread.
  [[nodiscard]] uint64_t merkle_tree_parallelization_cutoff_value();
};

// This thread's settings.
extern constinit thread_local Config CONFIG;

}  // namespace lumera::config
