/*
 * Checks the row digests of a low-degree extension by computing them along separate routes and
 * requiring equal results. Random tables supply column interpolants, which are extended and hashed
 * from a cached extension, block by block, and on cosets. Horner evaluation with the
 * variable-length hash anchors a few rows independently of all three. Further tests fix when an
 * extension is cached, which columns the kernels write, how the sponge handles split input and
 * which shapes are refused with a panic.
 */
#include "orvik_vm/lde/lde.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <type_traits>
#include <vector>

#include "lumera/math/internal/test_polynomials.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/table/master_table_layout.h"
#include "orvik_vm/lde/testing/reference_row_digests.h"

namespace orvik_vm::lde {
namespace {

using lde::testing::fri_domain_row_digests;
using lde::testing::fri_domain_row_tree;
using lde::testing::just_in_time_row_digests;
using lumera::Panic;
using lumera::math::testing_support::random_elements;
using lumera::math::testing_support::random_poly;
using lumera::tip5::Tip5;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr std::size_t kPaddedHeight = 256;
// With 256 trace values per column, the randomized interpolant has at most 256 + 98 = 354
// coefficients, which fits the randomized length of 512.
constexpr std::size_t kNumRandomizers = 98;

// The result of from_length is dereferenced unchecked, so the length must be one that it accepts;
// the tests pass powers of two.
ArithmeticDomain domain_of(uint64_t length, uint64_t offset) {
  return ArithmeticDomain::from_length(length)->at_offset(BFieldElement(offset));
}

// Random trace columns of a padded height of 256 with a random trace randomizer per column:
// a master table as the extension sees it. The randomized trace length is 512, so the FRI
// domain has 2048 points at offset 7.
template <typename FF>
class RandomTable {
 public:
  // Columns and randomizers are drawn in turn from one generator with a fixed seed, so the same
  // column count gives the same table on every run.
  explicit RandomTable(std::size_t n_columns, uint64_t seed = 121) {
    std::mt19937_64 rng(seed);
    for (std::size_t c = 0; c < n_columns; ++c) {
      columns_.push_back(random_elements<FF>(kPaddedHeight, rng));
      randomizers_.push_back(random_poly<FF>(kNumRandomizers - 1, rng));
    }
  }

  // The callback captures this, so the table must outlive the returned object. Each call
  // interpolates the column afresh instead of reading a stored polynomial.
  [[nodiscard]] ColumnInterpolants<FF> interpolants() const {
    return {columns_.size(), [this](std::size_t c) { return interpolant(c); }, {}, 0};
  }
  // The zerofier vanishes on the trace domain, so adding its product with the randomizer keeps the
  // column's 256 values there and changes the polynomial's values elsewhere.
  [[nodiscard]] Polynomial<FF> interpolant(std::size_t c) const {
    return Polynomial<FF>::fast_coset_interpolate(trace_.offset, columns_[c]) +
           trace_.mul_zerofier_with(randomizers_[c]);
  }
  // The columns as a column-major trace table, and their randomizers.
  [[nodiscard]] Matrix<FF> column_major() const {
    auto m =
        Matrix<FF>::par_zeros(kPaddedHeight, columns_.size(), matrix_helper::Order::kColumnMajor);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      for (std::size_t r = 0; r < kPaddedHeight; ++r) m(r, c) = columns_[c][r];
    }
    return m;
  }
  [[nodiscard]] const std::vector<Polynomial<FF>>& randomizers() const { return randomizers_; }
  // Row i of the extension on `domain` by Horner's rule, flattened into base-field words.
  [[nodiscard]] std::vector<BFieldElement> horner_row(const ArithmeticDomain& domain,
                                                      std::size_t i) const {
    // On the FRI domain, row 0 is evaluated at x = 7 and row 1 at 7 times the generator. Every
    // column is interpolated again for each row, so this route suits only a few rows.
    const FF x(domain.offset * domain.generator.mod_pow_u64(i));
    std::vector<BFieldElement> row;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const FF value = interpolant(c).evaluate(x);
      // The hash takes base-field words, so an extension-field value contributes its three
      // coefficients in order: 88 auxiliary columns become 264 words.
      if constexpr (std::is_same_v<FF, BFieldElement>) {
        row.push_back(value);
      } else {
        row.insert(row.end(), value.coefficients.begin(), value.coefficients.end());
      }
    }
    return row;
  }

 private:
  ArithmeticDomain trace_ = domain_of(kPaddedHeight, 1);
  std::vector<std::vector<FF>> columns_;
  std::vector<Polynomial<FF>> randomizers_;
};

const ArithmeticDomain kFri = domain_of(2048, 7);

template <typename FF>
std::vector<Digest> cached_digests(const RandomTable<FF>& table, const ArithmeticDomain& domain) {
  // Asking for kCache explicitly matters, because without an extension fri_domain_row_digests
  // would quietly take the just-in-time route. The expectation below reports that case; an ASSERT
  // cannot be used in a function that returns a value.
  const auto extension = cache_extension(table.interpolants(), domain, LdeTraceCaching::kCache);
  EXPECT_TRUE(extension.has_value());
  return fri_domain_row_digests(table.interpolants(), extension, domain, kFri);
}

// Anchors the cached digests to Horner evaluation at three rows, then uses the full cached list as
// the expected value for every other route.
template <typename FF>
void check_modes_agree(std::size_t n_columns) {
  const RandomTable<FF> table(n_columns);
  const std::vector<Digest> cached = cached_digests(table, kFri);
  // This has to stop the check on failure, since the loop below reads index 2047.
  ASSERT_EQ(cached.size(), 2048u);
  // Against an independent path: Horner at the point, then the variable-length hash.
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2047}}) {
    EXPECT_EQ(cached[i], Tip5::hash_varlen(table.horner_row(kFri, i))) << "row " << i;
  }
  // The widths cover one column at a time, blocks with a remainder, and widths at or above the
  // column count, which are clamped to it. For 379 columns, width 8 gives 47 full blocks and a
  // last one of 3; for 3 columns, widths 8, 379 and 400 all mean a single block.
  for (std::size_t width : {std::size_t{1}, std::size_t{8}, std::size_t{379}, std::size_t{400}}) {
    SCOPED_TRACE(::testing::Message() << "block width " << width);
    EXPECT_EQ(just_in_time_row_digests(table.interpolants(), kFri, 2048, width), cached);
  }
  // The coset path the prover runs, in the table's own columns, for two pool sizes.
  for (const std::size_t threads : {1, 3}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    // The coset path receives a mutable view of the trace columns, so each thread count starts
    // from a fresh table, and a copy is kept for comparison.
    Matrix<FF> columns = table.column_major();
    const Matrix<FF> before = columns.clone();
    std::vector<Digest> on_cosets(kFri.length);
    lumera::with_pool_threads(threads, [&] {
      coset_row_digests<FF>(columns.view(), table.randomizers(), kFri, on_cosets);
    });
    EXPECT_EQ(on_cosets, cached);
    // Whatever the coset path does in the columns, they must hold their former values once it
    // returns.
    EXPECT_TRUE(std::ranges::equal(columns.storage(), before.storage()));
  }
  // The default block width is the pool's thread count.
  EXPECT_EQ(lumera::with_pool_threads(
                3, [&] { return fri_domain_row_digests(table.interpolants(), {}, kFri, kFri); }),
            cached);
}

TEST(RowDigests, CachedAndJustInTimeAgreeForEveryBlockWidthOnTheMainTable) {
  check_modes_agree<BFieldElement>(orvik_air::table::kNumMainColumns);
}

TEST(RowDigests, CachedAndJustInTimeAgreeForEveryBlockWidthOnTheAuxTable) {
  check_modes_agree<XFieldElement>(orvik_air::table::kNumAuxColumns);
}

TEST(RowDigests, CachedAndJustInTimeAgreeForRowsOfAtMostOneChunk) {
  check_modes_agree<XFieldElement>(3);   // nine words: the padding completes the only chunk
  check_modes_agree<BFieldElement>(10);  // one full chunk, then a chunk of padding alone
}

// Here k = 4096 / 2048 = 2, so half of the extended rows are skipped, and both the cached and the
// just-in-time route must skip the same ones.
TEST(RowDigests, OnALongerQuotientDomainEveryKthRowIsHashed) {
  const RandomTable<XFieldElement> table(orvik_air::table::kNumAuxColumns);
  const ArithmeticDomain quotient = domain_of(4096, 7);
  ASSERT_EQ(evaluation_domain(quotient, kFri), quotient);
  ASSERT_EQ(evaluation_domain(domain_of(2048, 7), kFri), kFri);
  // Row 2j of the quotient domain is point j of the FRI domain: the same leaves.
  const std::vector<Digest> on_fri = cached_digests(table, kFri);
  EXPECT_EQ(cached_digests(table, quotient), on_fri);
  // A width of 16 splits the 88 columns into five full blocks and one of 8.
  EXPECT_EQ(just_in_time_row_digests(table.interpolants(), quotient, 2048, 16), on_fri);
}

TEST(RowDigests, RefuseALayoutTheyCannotHash) {
  // In this layout neighbouring elements of a row lie 8 apart. The requested length equals the row
  // count, so contiguity is the only condition broken; the second case is contiguous but has 8
  // rows for 16 points.
  auto column_major = Matrix<BFieldElement>::par_zeros(8, 3, matrix_helper::Order::kColumnMajor);
  EXPECT_THAT([&] { (void)cached_row_digests<BFieldElement>(column_major.view(), 8); },
              ThrowsMessage<Panic>(HasSubstr("rows of a cached extension must be contiguous")));
  auto row_major = Matrix<BFieldElement>::par_zeros(8, 3, matrix_helper::Order::kRowMajor);
  EXPECT_THAT([&] { (void)cached_row_digests<BFieldElement>(row_major.view(), 16); },
              ThrowsMessage<Panic>(HasSubstr("does not cover a FRI domain of 16 points")));
}

TEST(SpongeWithPendingAbsorb, AbsorbingInPiecesGivesTheVariableLengthHash) {
  std::mt19937_64 rng(122);
  // Rows of the main (379 words: 37 chunks and 9) and aux (264: 26 and 4) tables, and the
  // lengths around a chunk boundary.
  for (std::size_t len : {0, 1, 9, 10, 11, 20, 264, 379}) {
    const std::vector<BFieldElement> row = random_elements<BFieldElement>(len, rng);
    // Pieces of 3 do not line up with chunks of 10: for 11 words the fourth piece holds 2, one
    // completing the first chunk and one starting the next. A piece of 500 passes the whole row at
    // once, and length 0 finalises a sponge that absorbed nothing.
    for (std::size_t piece : {1, 3, 10, 500}) {
      SCOPED_TRACE(::testing::Message() << len << " words in pieces of " << piece);
      SpongeWithPendingAbsorb sponge;
      for (std::size_t pos = 0; pos < len; pos += piece) {
        sponge.absorb(std::span(row).subspan(pos, std::min(piece, len - pos)));
      }
      EXPECT_EQ(sponge.finalize(), Tip5::hash_varlen(row));
    }
  }
  // Block-wise hashing keeps one sponge per row in a vector that several workers update. With this
  // alignment no two sponges share a 64-byte block.
  EXPECT_EQ(alignof(SpongeWithPendingAbsorb), 64u);
}

// ---- caching decision ----

template <typename FF>
std::optional<Matrix<FF>> refuse(std::size_t, std::size_t) {
  // Behaves like a reservation that fails, whatever shape is asked for.
  return std::nullopt;
}
// These two ignore their arguments, so a case's outcome does not depend on the memory of the
// machine running the test.
bool fits(uint64_t, uint64_t, uint64_t) { return true; }
bool does_not_fit(uint64_t, uint64_t, uint64_t) { return false; }

TEST(CacheExtension, FollowsTheChoiceAndFallsBackToJustInTimeWhenMemoryIsRefused) {
  const RandomTable<BFieldElement> table(orvik_air::table::kNumMainColumns);
  const ColumnInterpolants<BFieldElement> columns = table.interpolants();
  // Computed once without any extension, this tree is the expected value for every case: caching
  // may change the cost but not the commitment.
  const MerkleTree just_in_time = commitment_tree(fri_domain_row_digests(columns, {}, kFri, kFri));

  struct Case {
    const char* name;
    std::optional<LdeTraceCaching> caching;
    // The first function answers whether the memory is available, the second reserves it. Cases
    // naming only the first keep the default reservation.
    ExtensionMemory<BFieldElement> memory;
    bool cached;
  };
  const Case kCases[] = {
      {"no cache", LdeTraceCaching::kNoCache, {&fits}, false},
      {"cache", LdeTraceCaching::kCache, {&fits}, true},
      // An explicit choice does not ask whether the memory is available, only for it.
      {"cache, little memory", LdeTraceCaching::kCache, {&does_not_fit}, true},
      {"cache, failed allocation", LdeTraceCaching::kCache, {&fits, &refuse<BFieldElement>}, false},
      {"automatic", std::nullopt, {&fits}, true},
      {"automatic, little memory", std::nullopt, {&does_not_fit}, false},
      {"automatic, failed reservation", std::nullopt, {&fits, &refuse<BFieldElement>}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto extension = cache_extension(columns, kFri, c.caching, c.memory);
    ASSERT_EQ(extension.has_value(), c.cached);
    if (extension.has_value()) {
      ASSERT_EQ(extension->n_rows(), 2048u);
      ASSERT_EQ(extension->n_columns(), 379u);
      EXPECT_EQ(extension->order(), matrix_helper::Order::kRowMajor);
      // Column 378 is the last of the 379, so a match shows that the extension was filled up to
      // its right edge.
      EXPECT_EQ(extension->view().column(378).to_vector(), kFri.evaluate(table.interpolant(378)));
    }
    EXPECT_EQ(commitment_tree(fri_domain_row_digests(columns, extension, kFri, kFri)).root(),
              just_in_time.root());
    // Hashed straight into the tree's leaf layer: the same tree.
    EXPECT_TRUE(std::ranges::equal(fri_domain_row_tree(columns, extension, kFri, kFri).nodes(),
                                   just_in_time.nodes()));
  }
}

TEST(CacheExtension, AnExtensionTooLargeToAddressIsRefused) {
  // 88 * 2^60 is 5.5 * 2^64, so even the element count does not fit 64 bits. The result must be an
  // empty optional, not the panic that par_zeros raises for such a shape.
  EXPECT_FALSE(ExtensionMemory<XFieldElement>::try_reserve(std::size_t{1} << 60, 88).has_value());
  EXPECT_TRUE(ExtensionMemory<XFieldElement>::try_reserve(4, 88).has_value());
}

// ---- column kernels ----

TEST(ColumnKernels, WriteOnlyTheirOwnColumnsOfAnyLayout) {
  const RandomTable<XFieldElement> table(5);
  const ColumnInterpolants<XFieldElement> columns = table.interpolants();
  const ArithmeticDomain domain = domain_of(1024, 7);
  // Neither sorted nor consecutive, so buffer column j must follow the list: column 0 holds table
  // column 4, not 0.
  const std::size_t indices[] = {4, 1, 2};
  const XFieldElement sentinel(BFieldElement(99));

  for (const auto order : {matrix_helper::Order::kRowMajor, matrix_helper::Order::kColumnMajor}) {
    auto buffer = Matrix<XFieldElement>::par_zeros(1024, 5, order);
    // A non-zero fill makes stray writes visible, including writes of zero. In the row-major
    // buffer the two untouched columns sit between the written parts of consecutive rows.
    for (XFieldElement& e : buffer.storage()) e = sentinel;
    low_degree_extend_column_chunk<XFieldElement>(columns, domain, indices,
                                                  buffer.view().columns(0, 3));
    for (std::size_t j = 0; j < 3; ++j) {
      EXPECT_EQ(buffer.view().column(j).to_vector(),
                domain.evaluate(table.interpolant(indices[j])));
    }
    for (std::size_t j = 3; j < 5; ++j) {
      EXPECT_EQ(buffer.view().column(j).to_vector(), std::vector(1024, sentinel));
    }
  }

  // The same extension in two steps: polynomials into slots first, then their values into a
  // buffer.
  std::vector<Polynomial<XFieldElement>> slots(3);
  interpolate_columns<XFieldElement>(columns, indices, slots);
  auto extension = Matrix<XFieldElement>::par_zeros(1024, 3, matrix_helper::Order::kRowMajor);
  evaluate_column_interpolants<XFieldElement>(domain, slots, extension.view());
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(slots[j].coefficients().size(), table.interpolant(indices[j]).coefficients().size());
    EXPECT_EQ(extension.view().column(j).to_vector(),
              domain.evaluate(table.interpolant(indices[j])));
  }
}

TEST(ColumnKernels, AbortOnMismatchedShapes) {
  const RandomTable<BFieldElement> table(3);
  const ColumnInterpolants<BFieldElement> columns = table.interpolants();
  const std::size_t indices[] = {0, 1};
  // Each case breaks one condition: first 512 rows for 1024 values, then matching rows but one
  // column for two indices, and finally one slot for two indices.
  auto short_buffer = Matrix<BFieldElement>::par_zeros(512, 2, matrix_helper::Order::kRowMajor);
  EXPECT_THAT(
      [&] {
        low_degree_extend_column_chunk<BFieldElement>(columns, domain_of(1024, 7), indices,
                                                      short_buffer.view());
      },
      ThrowsMessage<Panic>(HasSubstr("a codeword of 1024 values for a column of 512 rows")));
  EXPECT_THAT(
      [&] {
        low_degree_extend_column_chunk<BFieldElement>(columns, domain_of(512, 7), indices,
                                                      short_buffer.view().columns(0, 1));
      },
      ThrowsMessage<Panic>(HasSubstr("2 columns to extend into 1 buffer columns")));
  std::vector<Polynomial<BFieldElement>> one_slot(1);
  EXPECT_THAT([&] { interpolate_columns<BFieldElement>(columns, indices, one_slot); },
              ThrowsMessage<Panic>(HasSubstr("2 columns to interpolate into 1 slots")));
}

TEST(CommitmentTree, IsTheMerkleTreeOfTheDigests) {
  std::mt19937_64 rng(124);
  std::vector<Digest> digests(64);
  for (Digest& d : digests) {
    for (BFieldElement& v : d.values) v = lumera::math::sample_bfield_element(rng);
  }
  EXPECT_EQ(commitment_tree(digests).root(), MerkleTree::sequential_new(digests)->root());
  // Dropping one digest leaves 63 leaves, which is not a power of two.
  digests.pop_back();
  EXPECT_THAT([&] { (void)commitment_tree(digests); },
              ThrowsMessage<Panic>(HasSubstr("IncorrectNumberOfLeafs")));
}

}  // namespace
}  // namespace orvik_vm::lde
