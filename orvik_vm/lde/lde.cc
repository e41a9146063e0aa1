#include "orvik_vm/lde/lde.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <utility>

#include "lumera/huge_pages.h"
#include "lumera/math/ntt.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_vm/lde/coset_table.h"

namespace orvik_vm::lde {
namespace {

using lumera::tip5::Tip5;

// Base-field words per element.
template <typename FF>
constexpr std::size_t kWords = sizeof(FF) / sizeof(BFieldElement);
static_assert(kWords<BFieldElement> == 1 && kWords<XFieldElement> == 3);

template <typename FF>
const BFieldElement* words(const FF* elements) {
  return reinterpret_cast<const BFieldElement*>(elements);
}

// Rows per task of the row hashing: a few batches of the vector permutation each.
constexpr std::size_t kRowsPerTask = 64;

// Sponges in lock step (each has absorbed as many elements as every other) take a row of
// row_len words each, sponge j's row at rows + j * row_stride; its words come in elements of
// kW words, element e at e * element_stride. Each chunk of ten is gathered into the pending
// chunks, then all states are permuted together.
template <std::size_t kW>
void absorb_rows(std::span<SpongeWithPendingAbsorb> sponges, const BFieldElement* rows,
                 std::size_t row_len, std::size_t row_stride, std::size_t element_stride) {
  if (sponges.empty()) return;
  std::size_t count = sponges.front().count;
  for (std::size_t pos = 0; pos < row_len;) {
    const std::size_t take = std::min(Tip5::kRate - count, row_len - pos);
    for (std::size_t j = 0; j < sponges.size(); ++j) {
      const BFieldElement* const row = rows + j * row_stride;
      BFieldElement* const to = sponges[j].pending.data() + count;
      for (std::size_t w = pos; w < pos + take; ++w) {
        to[w - pos] = row[w / kW * element_stride + w % kW];
      }
    }
    count += take;
    pos += take;
    if (count == Tip5::kRate) {
      for (SpongeWithPendingAbsorb& s : sponges) {
        std::copy(s.pending.begin(), s.pending.end(), s.sponge.state.begin());
      }
      Tip5::permutation_strided(sponges.front().sponge.state.data(), sponges.size(),
                                sizeof(SpongeWithPendingAbsorb) / sizeof(BFieldElement));
      count = 0;
    }
  }
  for (SpongeWithPendingAbsorb& s : sponges) s.count = count;
}

// Finalises sponges in lock step into digests[j].
void finalize_rows(std::span<SpongeWithPendingAbsorb> sponges, std::span<Digest> digests) {
  if (sponges.empty()) return;
  for (SpongeWithPendingAbsorb& s : sponges) {
    std::fill(s.pending.begin() + s.count, s.pending.end(), BFieldElement::zero());
    s.pending[s.count] = BFieldElement::one();
    std::copy(s.pending.begin(), s.pending.end(), s.sponge.state.begin());
  }
  Tip5::permutation_strided(sponges.front().sponge.state.data(), sponges.size(),
                            sizeof(SpongeWithPendingAbsorb) / sizeof(BFieldElement));
  for (std::size_t j = 0; j < sponges.size(); ++j) {
    std::copy_n(sponges[j].sponge.state.begin(), Digest::kLen, digests[j].values.begin());
  }
}

// Writes the codeword into the (possibly strided) column.
template <typename FF>
void write_column(const std::vector<FF>& codeword, matrix_helper::StridedSpan<FF> column) {
  LUMERA_CHECK(codeword.size() == column.size(),
               fmt::format("a codeword of {} values for a column of {} rows", codeword.size(),
                           column.size()));
  if (column.is_contiguous()) {
    std::copy(codeword.begin(), codeword.end(), column.data());
    return;
  }
  for (std::size_t i = 0; i < codeword.size(); ++i) column[i] = codeword[i];
}

// The polynomial's codeword on `domain` in the column: evaluated in place when the column is
// contiguous (no codeword-long buffer per column), else through one.
template <typename FF>
void evaluate_into_column(const ArithmeticDomain& domain, const Polynomial<FF>& polynomial,
                          matrix_helper::StridedSpan<FF> column) {
  if (!column.is_contiguous() || column.size() != domain.length) {
    write_column(domain.evaluate(polynomial), column);
    return;
  }
  domain.evaluate_into(polynomial, std::span<FF>(column.data(), column.size()));
}

// Column `index`'s codeword on `domain` in the column; for a contiguous column of a table that
// writes its interpolants in place, without any buffer: the coefficients written into the
// column, scaled by the offset's powers, one NTT.
template <typename FF>
void extend_into_column(const ColumnInterpolants<FF>& table, const ArithmeticDomain& domain,
                        std::size_t index, matrix_helper::StridedSpan<FF> column) {
  if (!table.write_interpolant || !column.is_contiguous() || column.size() != domain.length ||
      table.interpolant_length > domain.length) {
    evaluate_into_column(domain, table.interpolant(index), column);
    return;
  }
  const std::span<FF> values(column.data(), column.size());
  table.write_interpolant(index, values);
  BFieldElement power = BFieldElement::one();
  for (std::size_t i = 0; i < table.interpolant_length; ++i) {
    values[i] = values[i] * power;
    power *= domain.offset;
  }
  lumera::math::ntt(values);
}

// The row step k between FRI rows of an extension of n rows.
std::size_t fri_row_step(std::size_t n, std::size_t fri_length) {
  LUMERA_CHECK(fri_length != 0 && n >= fri_length && n % fri_length == 0,
               fmt::format("an extension of {} rows does not cover a FRI domain of {} points", n,
                           fri_length));
  return n / fri_length;
}

}  // namespace

template <typename FF>
void low_degree_extend_column_chunk(const ColumnInterpolants<FF>& table,
                                    const ArithmeticDomain& domain,
                                    std::span<const std::size_t> indices, MatrixView<FF> buffer) {
  LUMERA_CHECK(indices.size() == buffer.n_columns(),
               fmt::format("{} columns to extend into {} buffer columns", indices.size(),
                           buffer.n_columns()));
  lumera::parallel_for(0, indices.size(), 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t j = lo; j < hi; ++j) {
      extend_into_column(table, domain, indices[j], buffer.column(j));
    }
  });
}

template <typename FF>
void interpolate_columns(const ColumnInterpolants<FF>& table, std::span<const std::size_t> indices,
                         std::span<Polynomial<FF>> slots) {
  LUMERA_CHECK(
      indices.size() == slots.size(),
      fmt::format("{} columns to interpolate into {} slots", indices.size(), slots.size()));
  lumera::parallel_for(0, indices.size(), 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t j = lo; j < hi; ++j) slots[j] = table.interpolant(indices[j]);
  });
}

template <typename FF>
void evaluate_column_interpolants(const ArithmeticDomain& domain,
                                  std::span<const Polynomial<FF>> interpolants,
                                  MatrixView<FF> extension) {
  LUMERA_CHECK(interpolants.size() == extension.n_columns(),
               fmt::format("{} interpolants to evaluate into {} columns", interpolants.size(),
                           extension.n_columns()));
  lumera::parallel_for(0, interpolants.size(), 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t j = lo; j < hi; ++j) {
      evaluate_into_column(domain, interpolants[j], extension.column(j));
    }
  });
}

ArithmeticDomain evaluation_domain(const ArithmeticDomain& quotient_domain,
                                   const ArithmeticDomain& fri_domain) {
  return quotient_domain.length > fri_domain.length ? quotient_domain : fri_domain;
}

template <typename FF>
std::optional<Matrix<FF>> ExtensionMemory<FF>::try_reserve(std::size_t n_rows,
                                                           std::size_t n_columns) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  if (n_columns != 0 && n_rows > kMax / sizeof(FF) / n_columns) return std::nullopt;
  try {
    return Matrix<FF>::par_zeros(n_rows, n_columns, matrix_helper::Order::kRowMajor);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

template <typename FF>
std::optional<Matrix<FF>> cache_extension(const ColumnInterpolants<FF>& table,
                                          const ArithmeticDomain& domain,
                                          std::optional<LdeTraceCaching> caching,
                                          const ExtensionMemory<FF>& memory) {
  if (caching == LdeTraceCaching::kNoCache) return std::nullopt;
  const std::size_t n = domain.length;
  const std::size_t columns = table.n_columns;
  if (!caching.has_value() && !memory.fits(n, columns, sizeof(FF))) return std::nullopt;
  std::optional<Matrix<FF>> extension = memory.reserve(n, columns);
  if (!extension.has_value()) return std::nullopt;

  std::vector<std::size_t> indices(columns);
  std::iota(indices.begin(), indices.end(), std::size_t{0});
  std::vector<Polynomial<FF>> interpolants(columns);
  interpolate_columns<FF>(table, indices, interpolants);
  evaluate_column_interpolants<FF>(domain, interpolants, extension->view());
  return extension;
}

void SpongeWithPendingAbsorb::absorb(std::span<const BFieldElement> elements) {
  absorb_rows<1>({this, 1}, elements.data(), elements.size(), 0, 1);
}

Digest SpongeWithPendingAbsorb::finalize() {
  Digest digest;
  finalize_rows({this, 1}, {&digest, 1});
  return digest;
}

template <typename FF>
void write_cached_row_digests(MatrixView<const FF> extension, std::span<Digest> digests) {
  const std::size_t fri_length = digests.size();
  const std::size_t step = fri_row_step(extension.n_rows(), fri_length);
  LUMERA_CHECK(extension.column_stride() == 1 || extension.n_columns() <= 1,
               "rows of a cached extension must be contiguous");
  const std::size_t row_len = extension.n_columns() * kWords<FF>;
  const std::size_t row_stride = step * extension.row_stride() * kWords<FF>;
  lumera::parallel_for(0, fri_length, kRowsPerTask, [&](std::size_t lo, std::size_t hi) {
    const BFieldElement* const first = words(&extension(lo * step, 0));
    const std::size_t span_len = (hi - lo - 1) * row_stride + row_len;
    lumera::tip5::Tip5::hash_varlen_rows({first, span_len}, row_len, row_stride,
                                         digests.subspan(lo, hi - lo));
  });
}

template <typename FF>
std::vector<Digest> cached_row_digests(MatrixView<const FF> extension, std::size_t fri_length) {
  std::vector<Digest> digests(fri_length);
  write_cached_row_digests(extension, std::span<Digest>(digests));
  return digests;
}

namespace {

// Base-field words in a huge-page block, which goes straight back to the system when freed
// (a freed heap block of this size would raise the allocator's thresholds and keep later
// blocks resident).
class WorkingWords {
 public:
  explicit WorkingWords(std::size_t count)
      : bytes_(count * sizeof(BFieldElement)),
        data_(static_cast<BFieldElement*>(lumera::allocate_huge(bytes_))) {
    std::uninitialized_default_construct_n(data_, count);
  }
  ~WorkingWords() { lumera::free_huge(data_, bytes_); }
  WorkingWords(const WorkingWords&) = delete;
  WorkingWords& operator=(const WorkingWords&) = delete;

  [[nodiscard]] BFieldElement* data() const { return data_; }

 private:
  std::size_t bytes_;
  BFieldElement* data_;
};

// Words per group of the coset path: a few per pool thread, so that a group's transforms keep
// every worker busy, and at most kMaxGroupWords (two groups: 512 bytes per row of working
// storage).
constexpr std::size_t kGroupWordsPerThread = 4;
constexpr std::size_t kMaxGroupWords = 32;

std::size_t group_words() {
  return std::clamp<std::size_t>(kGroupWordsPerThread * lumera::pool_threads(), 1, kMaxGroupWords);
}

// The rows' sponges take the words [pos, pos + width) of their rows from the group's coset
// values (`values`: width word columns of n rows, the sponges' rows first); a sponge absorbs by
// overwriting its rate and permutes at every tenth word. Word 0 starts the sponges afresh; the
// row's last word pads, permutes once more and writes row j's digest to digests[j].
// The m sponge states of sixteen words at `states` (state j at states + 16 j) take the words
// [pos, pos + width) of their rows from the group's coset values (`values`: width word columns
// of n rows, the sponges' rows first); a sponge absorbs by overwriting its rate and permutes at
// every tenth word. Word 0 starts the sponges afresh; the row's last word pads, permutes once
// more and writes row j's digest to digests[j].
void absorb_group(BFieldElement* states, std::size_t m, const BFieldElement* values, std::size_t n,
                  std::size_t width, std::size_t pos, bool last,
                  matrix_helper::StridedSpan<Digest> digests) {
  constexpr std::size_t kRate = Tip5::kRate;
  constexpr std::size_t kStride = Tip5::kStateSize;
  if (pos == 0) std::fill_n(states, m * kStride, BFieldElement::zero());
  for (std::size_t w = 0; w < width; ++w, ++pos) {
    const BFieldElement* const column = values + w * n;
    BFieldElement* const slot = states + pos % kRate;
    for (std::size_t j = 0; j < m; ++j) slot[j * kStride] = column[j];
    if (pos % kRate == kRate - 1) Tip5::permutation_strided(states, m, kStride);
  }
  if (!last) return;
  for (std::size_t j = 0; j < m; ++j) {
    BFieldElement* const state = states + j * kStride;
    std::fill(state + pos % kRate, state + kRate, BFieldElement::zero());
    state[pos % kRate] = BFieldElement::one();
  }
  Tip5::permutation_strided(states, m, kStride);
  for (std::size_t j = 0; j < m; ++j) {
    std::copy_n(states + j * kStride, Digest::kLen, digests[j].values.begin());
  }
}

}  // namespace

// Each coset's rows are hashed group of words by group of words: a group's base-field words of
// the coset values are written into working columns beside the table (whose columns keep their
// coefficients meanwhile), then absorbed into one sponge per row. One transform per column and
// coset, where entering and leaving the coset in place takes two. Two sets of working columns
// take turns, so that the next group's transforms run while the rows absorb this one's.
template <typename FF>
void coset_row_digests(MatrixView<FF> columns, std::vector<Polynomial<FF>> randomizers,
                       const ArithmeticDomain& fri_domain, std::span<Digest> digests) {
  LUMERA_CHECK(digests.size() == fri_domain.length, "one digest per FRI-domain point is needed");
  const std::size_t n = columns.n_rows();
  LUMERA_CHECK(n != 0 && fri_domain.length % n == 0,
               "the FRI domain must be a multiple of the trace domain");
  const std::size_t n_cosets = fri_domain.length / n;
  const std::size_t row_len = columns.n_columns() * kWords<FF>;
  const CosetTable<FF> cosets(columns, std::move(randomizers));
  const std::size_t group = std::min(group_words(), std::max<std::size_t>(1, row_len));
  const std::size_t n_groups = std::max<std::size_t>(1, (row_len + group - 1) / group);
  const WorkingWords values(2 * group * n);
  const WorkingWords states(n * Tip5::kStateSize);
  std::vector<BFieldElement> offsets(n_cosets, fri_domain.offset);
  for (std::size_t k = 1; k < n_cosets; ++k) offsets[k] = offsets[k - 1] * fri_domain.generator;

  // Step s is group s % n_groups of coset s / n_groups, in working columns s % 2.
  const auto start_of = [&](std::size_t s) { return s % n_groups * group; };
  const auto width_of = [&](std::size_t s) { return std::min(group, row_len - start_of(s)); };
  const auto working = [&](std::size_t s) { return values.data() + s % 2 * group * n; };
  const auto transform = [&](std::size_t s) {
    lumera::parallel_for(0, width_of(s), 1, [&](std::size_t lo, std::size_t hi) {
      for (std::size_t w = lo; w < hi; ++w) {
        cosets.write_coset_words(start_of(s) + w, offsets[s / n_groups], {working(s) + w * n, n});
      }
    });
  };
  const auto absorb = [&](std::size_t s) {
    const std::size_t k = s / n_groups;
    const bool last = s % n_groups == n_groups - 1;
    lumera::parallel_for(0, n, kRowsPerTask, [&](std::size_t lo, std::size_t hi) {
      for (std::size_t b = lo; b < hi; b += kRowsPerTask) {
        const std::size_t m = std::min(kRowsPerTask, hi - b);
        absorb_group(states.data() + b * Tip5::kStateSize, m, working(s) + b, n, width_of(s),
                     start_of(s), last, {digests.data() + k + b * n_cosets, m, n_cosets});
      }
    });
  };
  const std::size_t n_steps = n_cosets * n_groups;
  transform(0);
  for (std::size_t s = 0; s < n_steps; ++s) {
    if (s + 1 == n_steps) {
      absorb(s);
    } else {
      lumera::parallel_invoke([&] { transform(s + 1); }, [&] { absorb(s); });
    }
  }
}

namespace {

MerkleTree tree_or_panic(
    tl::expected<MerkleTree, lumera::util_types::merkle_tree::MerkleTreeError> tree) {
  if (!tree.has_value()) {
    lumera::panic(
        fmt::format("could not build the commitment tree: {}", tree.error().debug_string()));
  }
  return *std::move(tree);
}

}  // namespace

MerkleTree commitment_tree(std::vector<Digest> digests) {
  return tree_or_panic(MerkleTree::par_new(digests));
}

MerkleTree commitment_tree_in_place(std::size_t num_leafs,
                                    const std::function<void(std::span<Digest>)>& write_leafs) {
  return tree_or_panic(MerkleTree::par_new_in_place(num_leafs, write_leafs));
}

#define ORVIK_VM_LDE_INSTANTIATE(FF)                                                             \
  template void low_degree_extend_column_chunk(const ColumnInterpolants<FF>&,                    \
                                               const ArithmeticDomain&,                          \
                                               std::span<const std::size_t>, MatrixView<FF>);    \
  template void interpolate_columns(const ColumnInterpolants<FF>&, std::span<const std::size_t>, \
                                    std::span<Polynomial<FF>>);                                  \
  template void evaluate_column_interpolants(const ArithmeticDomain&,                            \
                                             std::span<const Polynomial<FF>>, MatrixView<FF>);   \
  template struct ExtensionMemory<FF>;                                                           \
  template std::optional<Matrix<FF>> cache_extension(                                            \
      const ColumnInterpolants<FF>&, const ArithmeticDomain&, std::optional<LdeTraceCaching>,    \
      const ExtensionMemory<FF>&);                                                               \
  template std::vector<Digest> cached_row_digests(MatrixView<const FF>, std::size_t);            \
  template void write_cached_row_digests(MatrixView<const FF>, std::span<Digest>);               \
  template void coset_row_digests(MatrixView<FF>, std::vector<Polynomial<FF>>,                   \
                                  const ArithmeticDomain&, std::span<Digest>);

ORVIK_VM_LDE_INSTANTIATE(BFieldElement)
ORVIK_VM_LDE_INSTANTIATE(XFieldElement)
#undef ORVIK_VM_LDE_INSTANTIATE

}  // namespace orvik_vm::lde
