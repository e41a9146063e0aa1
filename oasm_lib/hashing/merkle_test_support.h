// Test support for the Merkle and MMR snippets: seeded digests, host-side authentication paths
// and stack words, with the isolated-run readers of results and error ids. Test-only;
// thread-compatible.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/tip5/tip5.h"
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"

namespace oasm_lib::hashing::test_support {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using lumera::tip5::Tip5;
using traits::basic_snippet::failed_assertion_id;
using traits::basic_snippet::outputs;

[[nodiscard]] inline Digest random_digest(std::mt19937_64& rng) {
  Digest d;
  for (BFieldElement& w : d.values) w = BFieldElement(rng());
  return d;
}

[[nodiscard]] inline std::vector<Digest> random_digests(std::mt19937_64& rng, size_t n) {
  std::vector<Digest> digests(n);
  for (Digest& d : digests) d = random_digest(rng);
  return digests;
}

// The root reached from `leaf` at node index `node` (a leaf of a tree of height path.size())
// through `path`, leaf level first: the host's fold of the Merkle-node hash.
[[nodiscard]] inline Digest fold_path(Digest leaf, uint64_t node, std::span<const Digest> path) {
  for (const Digest& sibling : path) {
    leaf = (node & 1) == 0 ? Tip5::hash_pair(leaf, sibling) : Tip5::hash_pair(sibling, leaf);
    node >>= 1;
  }
  return leaf;
}

// Appends a digest with its word 0 on top of the stack.
inline void push_digest(std::vector<BFieldElement>& stack, const Digest& d) {
  traits::basic_snippet::push_encodable(stack, d);
}

// Appends a u64 as two limbs, the high limb deeper.
inline void push_u64(std::vector<BFieldElement>& stack, uint64_t x) {
  stack.push_back(BFieldElement(x >> 32));
  stack.push_back(BFieldElement(x & 0xffffffff));
}

}  // namespace oasm_lib::hashing::test_support
