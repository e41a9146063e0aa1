/*
 * Checks the table evaluation routines (out-of-domain rows, weighted column sums, revealed rows,
 * row conversions) against slower reference values. The references come from the columns'
 * randomized interpolants, evaluated with Horner's rule or point by point, so they avoid the
 * shortcuts under test. Tables are random but drawn from fixed seeds, so a failure repeats. Shared
 * check templates run over both the main table, with base-field columns, and the aux table, with
 * extension-field columns.
 */
#include "orvik_vm/table/master_table/table_evaluation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lumera/math/internal/test_polynomials.h"
#include "lumera/panic.h"
#include "lumera/pool.h"

namespace orvik_vm::table::master_table {
namespace {

using lumera::math::testing_support::random_elements;
using lumera::math::testing_support::trimmed;
using matrix_helper::Order;
using testing::HasSubstr;
using testing::ThrowsMessage;

// With 98 randomizer coefficients a column's interpolant has 16 + 98 = 114 coefficients, which
// fits the randomized trace domain of 128.
constexpr std::size_t kTraceLength = 16;
constexpr std::size_t kFriLength = 512;  // randomized trace domain 128, expansion factor 4

// The results of from_length are dereferenced unchecked, so the lengths must stay ones it accepts;
// these are powers of two. The last two domains are shifted by 7, and the FRI domain is the last
// entry.
ProofDomains test_domains() {
  const BFieldElement seven(7);
  return {*ArithmeticDomain::from_length(kTraceLength), *ArithmeticDomain::from_length(128),
          ArithmeticDomain::from_length(1024)->at_offset(seven),
          ArithmeticDomain::from_length(kFriLength)->at_offset(seven)};
}

// A table of random columns over the test domains.
template <typename Table, typename FF>
Table random_table(uint64_t seed) {
  // One generator supplies first the matrix values and then the seed bytes, so changing the
  // table's size also changes its randomizer seed.
  std::mt19937_64 rng(seed);
  Table table;
  table.matrix = Matrix<FF>::par_zeros(kTraceLength, Table::kNumColumns, Order::kColumnMajor);
  // The values fill the storage linearly. As they are random, which cell gets which value does not
  // matter, only that the vector is exactly as long as the storage.
  const std::vector<FF> values = random_elements<FF>(table.matrix.storage().size(), rng);
  std::copy(values.begin(), values.end(), table.matrix.storage().begin());
  table.randomizer_count = 98;
  table.domains = test_domains();
  for (uint8_t& byte : table.randomizer_seed) byte = static_cast<uint8_t>(rng());
  return table;
}

MasterMainTable main_table() { return random_table<MasterMainTable, BFieldElement>(1); }
MasterAuxTable aux_table() { return random_table<MasterAuxTable, XFieldElement>(2); }

// Horner's rule at an extension-field point.
template <typename FF>
XFieldElement evaluate_at(const Polynomial<FF>& p, const XFieldElement& z) {
  // Starts at zero, so a polynomial without coefficients evaluates to zero. The index is compared
  // before it is decremented, which lets an unsigned k run from size - 1 down to 0: for {a, b} the
  // steps are b, then b * z + a.
  XFieldElement acc;
  for (std::size_t k = p.coefficients().size(); k-- > 0;) acc = acc * z + p.coefficients()[k];
  return acc;
}

// The row-major extension on `domain` of every column's randomized interpolant.
template <typename FF>
Matrix<FF> extension_on(const TableColumns<FF>& columns, const ArithmeticDomain& domain) {
  Matrix<FF> extension =
      Matrix<FF>::par_zeros(domain.length, columns.n_columns(), Order::kRowMajor);
  for (std::size_t j = 0; j < columns.n_columns(); ++j) {
    const std::vector<FF> codeword = domain.evaluate(columns.randomized_interpolant(j));
    // Transposes on the way: a codeword is one column over the domain, while the matrix stores
    // rows contiguously. Row r belongs to the r-th domain point.
    for (std::size_t r = 0; r < domain.length; ++r) extension(r, j) = codeword[r];
  }
  return extension;
}

// Column by column, the randomized interpolants at the FRI-domain points of the indices.
template <typename FF>
std::vector<std::vector<FF>> interpolant_rows(const TableColumns<FF>& columns,
                                              const ArithmeticDomain& fri,
                                              const std::vector<std::size_t>& indices) {
  std::vector<std::vector<FF>> rows(indices.size(), std::vector<FF>(columns.n_columns()));
  for (std::size_t j = 0; j < columns.n_columns(); ++j) {
    const Polynomial<FF> p = columns.randomized_interpolant(j);
    for (std::size_t k = 0; k < indices.size(); ++k) {
      // FRI point i is offset * generator^i. Computing it directly keeps this reference
      // independent of the cached matrix and of its row order. FF(...) lifts the base-field point
      // for extension-field columns.
      rows[k][j] = p.evaluate(FF(fri.offset * fri.generator.mod_pow_u64(indices[k])));
    }
  }
  return rows;
}

template <typename Table>
void check_out_of_domain_rows(const Table& table) {
  const TableColumns columns = table_columns(table);
  std::mt19937_64 rng(3);
  const XFieldElement z = random_elements<XFieldElement>(1, rng)[0];
  // Multiplying by the trace generator moves a trace point to the next row's point (g^r to
  // g^(r+1)), so the row at gz is the next-row partner of the row at z.
  const XFieldElement gz = z * table.domains.trace.generator;
  const std::vector<XFieldElement> at_z = out_of_domain_row(table, z);
  const std::vector<XFieldElement> at_gz = out_of_domain_row(table, gz);
  // The sizes are asserted, not merely expected, because the loop below indexes both rows up to
  // the column count.
  ASSERT_EQ(at_z.size(), Table::kNumColumns);
  ASSERT_EQ(at_gz.size(), Table::kNumColumns);
  for (std::size_t j = 0; j < Table::kNumColumns; ++j) {
    const auto interpolant = columns.randomized_interpolant(j);
    EXPECT_EQ(at_z[j], evaluate_at(interpolant, z)) << "column " << j;
    EXPECT_EQ(at_gz[j], evaluate_at(interpolant, gz)) << "column " << j;
  }
}

TEST(OutOfDomainRow, IsEveryRandomizedInterpolantAtZAndAtGz) {
  check_out_of_domain_rows(main_table());
  check_out_of_domain_rows(aux_table());
}

// The barycentric weights contain (z - x)^-1 for the trace points x, so a z that equals one of
// them has a zero difference to invert. The points tried are g^0 and g^5, the first row and an
// inner one.
TEST(OutOfDomainRow, RefusesAPointOfTheTraceDomain) {
  const MasterMainTable table = main_table();
  const BFieldElement g = table.domains.trace.generator;
  for (const BFieldElement& point : {BFieldElement::one(), g.mod_pow_u64(5)}) {
    EXPECT_THAT([&] { (void)out_of_domain_row(table, XFieldElement(point)); },
                ThrowsMessage<lumera::Panic>(HasSubstr("Cannot do batch inversion on zero")));
  }
}

TEST(TryToRow, ConvertsRowsOfTheTablesWidthAndReportsOthers) {
  struct Case {
    bool main;
    std::size_t length;
    const char* error;  // nullptr: converts
  };
  const Case cases[] = {
      {true, 379, nullptr},
      {true, 378, "expected row of length 379 but got 378"},
      {true, 0, "expected row of length 379 but got 0"},
      {false, 88, nullptr},
      {false, 89, "expected row of length 88 but got 89"},
  };
  std::mt19937_64 rng(4);
  for (const Case& c : cases) {
    const std::vector<XFieldElement> row = random_elements<XFieldElement>(c.length, rng);
    // The two converters yield arrays of different fixed widths. Mapping both to a vector gives
    // the conditional's two arms a common type.
    const auto converted = c.main ? try_to_main_row(row).map([](const auto& a) {
      return std::vector<XFieldElement>(a.begin(), a.end());
    })
                                  : try_to_aux_row(row).map([](const auto& a) {
                                      return std::vector<XFieldElement>(a.begin(), a.end());
                                    });
    if (c.error == nullptr) {
      ASSERT_TRUE(converted.has_value()) << c.length;
      EXPECT_EQ(*converted, row);
    } else {
      ASSERT_FALSE(converted.has_value()) << c.length;
      EXPECT_EQ(converted.error().to_string(), c.error);
      // The error is compared as a value too, with the expected width first and the received
      // length second, so swapped fields would show.
      EXPECT_EQ(converted.error(),
                (ProvingError{error::RowLengthMismatch{c.main ? 379u : 88u, c.length}}));
    }
  }
}

template <typename Table>
void check_weighted_sums(const Table& table) {
  const TableColumns columns = table_columns(table);
  constexpr std::size_t kC = Table::kNumColumns;

  // One unit weight picks out that column's randomized interpolant.
  for (const std::size_t j : {std::size_t{0}, std::size_t{5}, kC - 1}) {
    std::vector<XFieldElement> unit(kC);
    unit[j] = XFieldElement::one();
    std::vector<XFieldElement> expected;
    for (const auto& c : trimmed(columns.randomized_interpolant(j))) {
      // Main-table coefficients are base-field elements; lifting them gives both sides of the
      // comparison the same type.
      expected.push_back(XFieldElement(c));
    }
    EXPECT_EQ(trimmed(weighted_sum_of_columns(table, unit)), expected) << "column " << j;
  }

  // Random weights: the sum at z is the weighted out-of-domain row.
  std::mt19937_64 rng(5);
  const std::vector<XFieldElement> weights = random_elements<XFieldElement>(kC, rng);
  const Polynomial<XFieldElement> sum = weighted_sum_of_columns(table, weights);
  // The degree bound is 16 + 98 = 114 coefficients, so at most 113: weighting and adding columns
  // cannot raise the degree.
  EXPECT_LT(sum.degree(), static_cast<int64_t>(kTraceLength + table.randomizer_count));
  const XFieldElement z = random_elements<XFieldElement>(1, rng)[0];
  const std::vector<XFieldElement> row = out_of_domain_row(table, z);
  XFieldElement expected;
  // Evaluation is linear, so the weighted sum of the columns' values at z must equal the combined
  // polynomial's value at z. This ties two separately computed results together.
  for (std::size_t j = 0; j < kC; ++j) expected += weights[j] * row[j];
  EXPECT_EQ(sum.evaluate(z), expected);

  // Default-constructed weights are zero, and the sum must then be the zero polynomial.
  EXPECT_TRUE(weighted_sum_of_columns(table, std::vector<XFieldElement>(kC)).is_zero());
  EXPECT_THAT([&] { (void)weighted_sum_of_columns(table, std::vector<XFieldElement>(kC - 1)); },
              ThrowsMessage<lumera::Panic>(HasSubstr("one weight per column is needed")));
}

TEST(RevealedRows, FixedWidthRowsOrTheRowLengthError) {
  const std::vector<BFieldElement> main_row(379, BFieldElement(3));
  const auto main = revealed_main_rows({main_row, main_row});
  ASSERT_TRUE(main.has_value());
  ASSERT_EQ(main->size(), 2u);
  // Looks at the second row, which a conversion that stopped after the first would miss.
  EXPECT_TRUE(std::equal(main_row.begin(), main_row.end(), (*main)[1].begin()));
  // No rows is a valid input and gives an empty list, not an error.
  EXPECT_TRUE(revealed_main_rows({})->empty());

  struct Case {
    std::size_t bad_width;
    bool aux;
    const char* text;
  };
  const Case kCases[] = {{378, false, "expected row of length 379 but got 378"},
                         {380, false, "expected row of length 379 but got 380"},
                         {87, true, "expected row of length 88 but got 87"},
                         {0, true, "expected row of length 88 but got 0"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string text;
    if (c.aux) {
      const std::vector<XFieldElement> good(88, XFieldElement::one());
      // The bad row sits between two good ones, and below it follows a good one, so a check of the
      // first row alone would not pass.
      const auto r = revealed_aux_rows({good, std::vector<XFieldElement>(c.bad_width), good});
      ASSERT_FALSE(r.has_value());
      text = r.error().to_string();
    } else {
      const auto r = revealed_main_rows({main_row, std::vector<BFieldElement>(c.bad_width)});
      ASSERT_FALSE(r.has_value());
      text = r.error().to_string();
    }
    EXPECT_EQ(text, c.text);
  }
}

TEST(WeightedSumOfColumns, CombinesTheRandomizedInterpolants) {
  check_weighted_sums(main_table());
  check_weighted_sums(aux_table());
}

// The cached extension on an evaluation domain twice the FRI domain for the main table (FRI
// point i at row 2i) and on the FRI domain itself for the aux table.
template <typename Table>
void check_reveal(Table table, const ArithmeticDomain& evaluation_domain) {
  const TableColumns columns = table_columns(table);
  const ArithmeticDomain& fri = table.domains.fri;
  std::mt19937_64 rng(6);
  // Out of order, with 0 and 3 repeated and the last valid index 511 included: rows must come back
  // in request order, once per request.
  std::vector<std::size_t> unordered = {0, 3, kFriLength - 1, 3, 200, 7, 0};
  std::vector<std::size_t> many(100);
  for (std::size_t& i : many) i = rng() % kFriLength;
  // The same indices as `many` without the last, so the two requests differ by a single row.
  const std::vector<std::size_t> ninety_nine(many.begin(), many.end() - 1);

  // Must run before extended_matrix is set below; until then the rows have to be recomputed from
  // the columns.
  for (const std::vector<std::size_t>& indices : {unordered, ninety_nine, many}) {
    const auto expected = interpolant_rows(columns, fri, indices);
    EXPECT_EQ(reveal_rows(table, indices), expected) << indices.size() << " recomputed";
  }
  table.extended_matrix = extension_on(columns, evaluation_domain);
  for (const std::vector<std::size_t>& indices : {unordered, many}) {
    EXPECT_EQ(reveal_rows(table, indices), interpolant_rows(columns, fri, indices))
        << indices.size() << " cached";
  }
}

TEST(RevealRows, CachedAndRecomputedRowsAreTheInterpolantsAtTheFriPoints) {
  // Both domains have offset 7 and the larger one has twice the points, so index 200 is read from
  // row 400 and index 511 from row 1022.
  check_reveal(main_table(),
               ArithmeticDomain::from_length(2 * kFriLength)->at_offset(BFieldElement(7)));
  check_reveal(aux_table(), test_domains().fri);
}

TEST(RevealRows, EmptyIndicesGiveNoRowsAndIndicesOutsideTheFriDomainAreRefused) {
  MasterAuxTable table = aux_table();
  const std::vector<std::size_t> none;
  // The uncached pass has to come first, since the extension stays on the table once it is set.
  for (const bool cached : {false, true}) {
    if (cached) table.extended_matrix = extension_on(table_columns(table), table.domains.fri);
    EXPECT_TRUE(reveal_rows(table, none).empty()) << cached;
    // 512 is the first index out of range. 2^33 has zeros in its low 32 bits, so narrowing it to
    // 32 bits would turn it into the valid index 0.
    for (const std::size_t index : {kFriLength, kFriLength + 3, std::size_t{1} << 33}) {
      // The valid index 1 comes first, so refusal has to depend on more than the first entry.
      const std::vector<std::size_t> indices = {1, index};
      EXPECT_THAT([&] { (void)reveal_rows(table, indices); },
                  ThrowsMessage<lumera::Panic>(HasSubstr("row index outside the FRI domain")))
          << cached << " " << index;
    }
  }
}

TEST(TableEvaluation, RefusesATableOfAnotherWidth) {
  MasterMainTable table = main_table();
  // One column short of 379, with the row count and the other table data unchanged, so the width
  // is the sole reason to refuse.
  table.matrix = Matrix<BFieldElement>::par_zeros(kTraceLength, 378, Order::kColumnMajor);
  EXPECT_THAT([&] { (void)out_of_domain_row(table, XFieldElement(BFieldElement(3))); },
              ThrowsMessage<lumera::Panic>(HasSubstr("the table must have 379 columns")));
}

TEST(TableEvaluation, ResultsDoNotDependOnThePoolSize) {
  const MasterAuxTable table = aux_table();
  std::mt19937_64 rng(7);
  const XFieldElement z = random_elements<XFieldElement>(1, rng)[0];
  const std::vector<XFieldElement> weights = random_elements<XFieldElement>(88, rng);
  const std::vector<std::size_t> indices = {9, 1, 400};
  // Bundles the three results in a tuple, so that one comparison covers them all.
  const auto run = [&] {
    return std::tuple(out_of_domain_row(table, z), trimmed(weighted_sum_of_columns(table, weights)),
                      reveal_rows(table, indices));
  };
  EXPECT_EQ(lumera::with_pool_threads(1, run), lumera::with_pool_threads(8, run));
}

}  // namespace
}  // namespace orvik_vm::table::master_table
