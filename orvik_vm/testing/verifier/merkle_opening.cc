#include "orvik_vm/testing/verifier/merkle_opening.h"

#include <bit>
#include <functional>
#include <map>
#include <set>

#include "lumera/tip5/tip5.h"

namespace orvik_vm::testing::verifier {

bool verify_merkle_opening(const Digest& root, std::size_t num_leafs,
                           std::span<const std::size_t> leaf_indices,
                           std::span<const Digest> leaf_digests,
                           std::span<const Digest> authentication_structure) {
  if (num_leafs == 0 || !std::has_single_bit(num_leafs)) return false;
  if (leaf_indices.size() != leaf_digests.size()) return false;
  std::map<std::size_t, Digest, std::greater<>> known;
  for (std::size_t i = 0; i < leaf_indices.size(); ++i) {
    if (leaf_indices[i] >= num_leafs) return false;
    const auto [it, inserted] = known.emplace(num_leafs + leaf_indices[i], leaf_digests[i]);
    if (!inserted && it->second != leaf_digests[i]) return false;
  }
  // Every node on a path from a revealed leaf to the root can be computed; the siblings of
  // those nodes that are not themselves on a path must come from the structure.
  std::set<std::size_t> on_path;
  for (const auto& [leaf, digest] : known) {
    for (std::size_t node = leaf; node >= 1; node /= 2) on_path.insert(node);
  }
  std::set<std::size_t, std::greater<>> needed;
  for (const std::size_t node : on_path) {
    if (node > 1 && !on_path.contains(node ^ 1)) needed.insert(node ^ 1);
  }
  if (needed.size() != authentication_structure.size()) return false;
  std::size_t next = 0;
  for (const std::size_t node : needed) known.emplace(node, authentication_structure[next++]);
  // Descending node order: both children of a node are known before the node itself.
  for (auto it = on_path.rbegin(); it != on_path.rend(); ++it) {
    const std::size_t node = *it;
    if (node >= num_leafs) continue;
    known[node] = lumera::tip5::Tip5::hash_pair(known.at(2 * node), known.at(2 * node + 1));
  }
  return known.empty() ? false : known.at(1) == root;
}

}  // namespace orvik_vm::testing::verifier
