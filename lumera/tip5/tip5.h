// Tip5: the permutation over 16 field elements, the hashes built on it (hash_pair,
// hash_chunk, hash_varlen), their forms over many independent inputs at once, and its use as
// a sponge of rate 10. A Tip5 value is a plain
// state, mutated in place by the sponge operations; the constant tables are immutable, so
// any number of threads may hash at once, each with its own Tip5.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/tip5/tip5_constants.h"

namespace lumera::tip5 {

struct Tip5 {
  static constexpr std::size_t kStateSize = 16;
  static constexpr std::size_t kRate = 10;
  static constexpr std::size_t kCapacity = 6;
  static constexpr std::size_t kNumRounds = 5;

  using State = std::array<math::BFieldElement, kStateSize>;
  using Rate = std::array<math::BFieldElement, kRate>;

  // Words 0..9 are the rate, words 10..15 the capacity.
  State state{};

  // All sixteen words zero: the start of hash_varlen and of the VM's sponge.
  [[nodiscard]] static Tip5 new_variable_length();
  // Rate zero (the caller fills it), capacity all ones: the start of fixed-length hashing.
  [[nodiscard]] static Tip5 new_fixed_length();

  // Applies the five rounds to the state in place.
  void permutation();
  // Applies the permutation and returns the state before round 0 followed by the state after
  // each of the five rounds; the sponge is left holding the last of them.
  [[nodiscard]] std::array<State, kNumRounds + 1> trace();

  // The Merkle-node hash: one permutation of the fixed-length state [left, right, 1 x 6].
  [[nodiscard]] static Digest hash_pair(const Digest& left, const Digest& right);
  // One permutation of the fixed-length state [input, 1 x 6]; words 0..4 of the result.
  [[nodiscard]] static Digest hash_chunk(std::span<const math::BFieldElement, kRate> input);
  // The variable-length hash: absorbs the input in chunks of 10, the last chunk padded with
  // a one and zeros (so floor(n / 10) + 1 permutations); words 0..4 of the result.
  [[nodiscard]] static Digest hash_varlen(std::span<const math::BFieldElement> input);

  // ---- Many independent inputs at once: exactly the results of the one-input calls above,
  // in a fraction of their time (independent states share the vector lanes). ----

  // Permutes every sponge's state.
  static void permutation_many(std::span<Tip5> sponges);
  // Permutes the `count` states of sixteen elements at first + i * stride: states embedded in
  // larger records. Throws Panic when two states would overlap (stride < 16, count > 1).
  static void permutation_strided(math::BFieldElement* first, std::size_t count,
                                  std::size_t stride);
  // parents[i] = hash_pair(children[2i], children[2i + 1]): one layer of a Merkle tree.
  // Throws Panic unless children.size() == 2 * parents.size(). The two must not overlap.
  static void hash_pairs(std::span<const Digest> children, std::span<Digest> parents);
  // digests[i] = hash_varlen of the row_len elements starting at elements[i * row_stride]:
  // the rows of a row-major table (row_stride = row_len), or every k-th of them
  // (row_stride = k * row_len). Throws Panic when rows overlap (row_len > row_stride with
  // more than one row) or reach past the end of `elements`.
  static void hash_varlen_rows(std::span<const math::BFieldElement> elements, std::size_t row_len,
                               std::size_t row_stride, std::span<Digest> digests);

  // Overwrites the rate with `input`, then permutes.
  void absorb(std::span<const math::BFieldElement, kRate> input);
  // Absorbs `input` in chunks of 10, the last chunk padded with a one and zeros: floor(n / 10)
  // + 1 absorptions.
  void pad_and_absorb_all(std::span<const math::BFieldElement> input);
  // Returns the rate as it is, then permutes.
  [[nodiscard]] Rate squeeze();

  // `count` indices below `upper_bound` from successive squeezes, in squeeze order: an element
  // p - 1 is skipped, any other gives (its canonical value mod 2^32) mod upper_bound. Unused
  // elements of the last squeeze are dropped; count 0 squeezes nothing.
  // Throws Panic when upper_bound is 0 and an index is due.
  [[nodiscard]] std::vector<uint32_t> sample_indices(uint32_t upper_bound, std::size_t count);
  // `count` extension-field elements from ceil(3 count / 10) squeezes: element k has the
  // coefficients (3k, 3k + 1, 3k + 2) of the concatenated squeezes.
  [[nodiscard]] std::vector<math::XFieldElement> sample_scalars(std::size_t count);
};

}  // namespace lumera::tip5
