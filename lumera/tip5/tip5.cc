/*
 * Hashes field elements by loading them into a sixteen-word state, permuting it and reading the
 * digest from the first five words. The one-input hashes start from a fresh state: fixed-length
 * ones fill the rate over a capacity of ones and permute once, while the variable-length one
 * starts from zeros and absorbs padded chunks. The batch calls check shapes, then hand the same
 * memory to the internal kernels as plain 64-bit words. The samplers draw from repeated squeezes,
 * so each result depends on everything the sponge did before, and the order of calls matters.
 */
#include "lumera/tip5/tip5.h"

#include <fmt/format.h>

#include <algorithm>

#include "lumera/panic.h"
#include "lumera/tip5/internal/permutation.h"

namespace lumera::tip5 {
namespace {

using math::BFieldElement;
using math::XFieldElement;

using Words = std::array<uint64_t, Tip5::kStateSize>;

// Copies the stored form given by raw(), not the canonical value(), because the round kernels work
// on stored words; from_words is the inverse.
Words to_words(const Tip5::State& state) {
  Words w;
  for (std::size_t i = 0; i < Tip5::kStateSize; ++i) w[i] = state[i].raw();
  return w;
}

void from_words(const Words& w, Tip5::State& state) {
  for (std::size_t i = 0; i < Tip5::kStateSize; ++i) state[i] = BFieldElement::from_raw(w[i]);
}

Digest digest_of(const Tip5::State& state) {
  Digest d;
  std::copy_n(state.begin(), Digest::kLen, d.values.begin());
  return d;
}

}  // namespace

Tip5 Tip5::new_variable_length() { return Tip5{}; }

Tip5 Tip5::new_fixed_length() {
  Tip5 t;
  std::fill(t.state.begin() + kRate, t.state.end(), BFieldElement::one());
  return t;
}

void Tip5::permutation() { internal::permute(state); }

std::array<Tip5::State, Tip5::kNumRounds + 1> Tip5::trace() {
  std::array<State, kNumRounds + 1> rows;
  rows[0] = state;
  Words w = to_words(state);
  // The words in w carry over from round to round; each row is a converted copy, so rows[r + 1] is
  // the state after round r.
  for (std::size_t r = 0; r < kNumRounds; ++r) {
    internal::round_scalar(w.data(), r);
    from_words(w, rows[r + 1]);
  }
  state = rows[kNumRounds];
  return rows;
}

Digest Tip5::hash_pair(const Digest& left, const Digest& right) {
  Tip5 t = new_fixed_length();
  std::copy(left.values.begin(), left.values.end(), t.state.begin());
  // Left fills words 0..4 and right words 5..9, so swapping the children changes the input; the
  // ones in words 10..15 stay.
  std::copy(right.values.begin(), right.values.end(), t.state.begin() + Digest::kLen);
  t.permutation();
  return digest_of(t.state);
}

Digest Tip5::hash_chunk(std::span<const BFieldElement, kRate> input) {
  Tip5 t = new_fixed_length();
  std::copy(input.begin(), input.end(), t.state.begin());
  t.permutation();
  return digest_of(t.state);
}

Digest Tip5::hash_varlen(std::span<const BFieldElement> input) {
  Tip5 t = new_variable_length();
  t.pad_and_absorb_all(input);
  return digest_of(t.state);
}

void Tip5::pad_and_absorb_all(std::span<const BFieldElement> input) {
  const std::size_t n_full = input.size() / kRate;
  for (std::size_t i = 0; i < n_full; ++i) {
    absorb(input.subspan(i * kRate).first<kRate>());
  }
  // The last chunk: the remaining 0..9 elements, a one, then zeros.
  Rate last{};
  // At most nine elements remain, so the one always has a slot. With 25 elements, two chunks are
  // absorbed and last holds five elements, a one and four zeros; with 20, rest is empty and last
  // is a one and nine zeros.
  const auto rest = input.subspan(n_full * kRate);
  std::copy(rest.begin(), rest.end(), last.begin());
  last[rest.size()] = BFieldElement::one();
  absorb(last);
}

static_assert(sizeof(Tip5) == sizeof(Tip5::State) && sizeof(Digest) == 5 * sizeof(uint64_t) &&
                  sizeof(BFieldElement) == sizeof(uint64_t),
              "the batch kernels read states, digests and elements as their stored words");

void Tip5::permutation_many(std::span<Tip5> sponges) {
  // front() on an empty span is undefined, hence the null pointer, which permutation_strided never
  // uses because it returns at count 0.
  permutation_strided(sponges.empty() ? nullptr : sponges.front().state.data(), sponges.size(),
                      kStateSize);
}

void Tip5::permutation_strided(BFieldElement* first, std::size_t count, std::size_t stride) {
  LUMERA_CHECK(stride >= kStateSize || count <= 1,
               fmt::format("Tip5 states at stride {} overlap", stride));
  if (count == 0) return;
  internal::permute_many(reinterpret_cast<uint64_t*>(first), count, stride);
}

void Tip5::hash_pairs(std::span<const Digest> children, std::span<Digest> parents) {
  LUMERA_CHECK(
      children.size() == 2 * parents.size(),
      fmt::format("hash_pairs of {} children into {} parents", children.size(), parents.size()));
  if (parents.empty()) return;
  internal::hash_pairs(reinterpret_cast<const uint64_t*>(children.data()), parents.size(),
                       reinterpret_cast<uint64_t*>(parents.data()));
}

void Tip5::hash_varlen_rows(std::span<const BFieldElement> elements, std::size_t row_len,
                            std::size_t row_stride, std::span<Digest> digests) {
  const std::size_t rows = digests.size();
  if (rows == 0) return;
  LUMERA_CHECK(row_len <= row_stride || rows == 1,
               fmt::format("rows of {} elements at stride {} overlap", row_len, row_stride));
  std::size_t last_row = 0, end = 0;
  // Only row_len elements of the last row must exist, not a whole stride: 3 rows of 6 at stride 7
  // end at 2 * 7 + 6 = 20. The overflow checks keep a huge stride from wrapping to a small end
  // that would pass.
  const bool fits = !__builtin_mul_overflow(rows - 1, row_stride, &last_row) &&
                    !__builtin_add_overflow(last_row, row_len, &end) && end <= elements.size();
  LUMERA_CHECK(fits, fmt::format("{} rows of {} elements at stride {} do not fit in {} elements",
                                 rows, row_len, row_stride, elements.size()));
  internal::hash_rows(reinterpret_cast<const uint64_t*>(elements.data()), rows, row_len, row_stride,
                      reinterpret_cast<uint64_t*>(digests.data()));
}

void Tip5::absorb(std::span<const BFieldElement, kRate> input) {
  std::copy(input.begin(), input.end(), state.begin());
  permutation();
}

Tip5::Rate Tip5::squeeze() {
  Rate out;
  // The rate must be copied before permuting, or the caller would get the next block instead of
  // the current one.
  std::copy_n(state.begin(), kRate, out.begin());
  permutation();
  return out;
}

std::vector<uint32_t> Tip5::sample_indices(uint32_t upper_bound, std::size_t count) {
  std::vector<uint32_t> indices;
  indices.reserve(count);
  Rate buffer;
  std::size_t next = kRate;  // the buffer is empty
  while (indices.size() < count) {
    if (next == kRate) {
      buffer = squeeze();
      next = 0;
    }
    const uint64_t v = buffer[next++].value();
    // p - 1 is 2^32 * (2^32 - 1), so among the values 0..p - 2 every low half occurs equally
    // often; keeping p - 1 would give the low half 0 one extra occurrence.
    if (v == BFieldElement::kP - 1) continue;
    // Checked inside the loop, so a zero bound with count 0 returns an empty vector instead of
    // panicking.
    LUMERA_CHECK(upper_bound != 0, "attempt to calculate the remainder with a divisor of zero");
    indices.push_back(static_cast<uint32_t>(v) % upper_bound);
  }
  return indices;
}

std::vector<XFieldElement> Tip5::sample_scalars(std::size_t count) {
  // Rounds up to whole squeezes: 4 scalars need 12 elements, so (12 + 9) / 10 = 2 squeezes give
  // 20, and the last 8 are dropped.
  const std::size_t n_squeezes = (3 * count + kRate - 1) / kRate;
  std::vector<BFieldElement> elements;
  elements.reserve(n_squeezes * kRate);
  for (std::size_t i = 0; i < n_squeezes; ++i) {
    const Rate r = squeeze();
    elements.insert(elements.end(), r.begin(), r.end());
  }
  std::vector<XFieldElement> scalars;
  scalars.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    scalars.emplace_back(elements[3 * k], elements[3 * k + 1], elements[3 * k + 2]);
  }
  return scalars;
}

}  // namespace lumera::tip5
