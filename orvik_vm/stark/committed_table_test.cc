/*
 * Checks that a committed table gives the same answers however its rows are kept. Seeded random
 * tables are committed once with an extension and once without, and their roots, out-of-domain
 * values, weighted sums and openings are gathered into one `Answers` value and compared. Those
 * answers are also held against the master-table functions they are built from and against a
 * Merkle verifier that sees just the root, the leaves and the authentication structure. The
 * quotient segments are compared with a codeword table built in the test, and a separate test
 * covers the environment setting that applies when the caller makes no choice.
 */
#include "orvik_vm/stark/committed_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "lumera/math/internal/test_polynomials.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "lumera/tip5/tip5.h"
#include "orvik_vm/stark/linear_combination.h"
#include "orvik_vm/table/master_table/table_evaluation.h"
#include "orvik_vm/table/testing/honest_runs.h"
#include "orvik_vm/testing/verifier/merkle_opening.h"

namespace orvik_vm::stark {
namespace {

using config::LdeTraceCaching;
using lumera::math::BFieldElement;
using lumera::math::sample_xfield_element;
using lumera::math::testing_support::random_elements;
using lumera::tip5::Tip5;
using matrix_helper::MatrixView;
using table::master_table::MasterAuxTable;
using table::master_table::MasterMainTable;

namespace mt = table::master_table;

// The literals in check_committed_table depend on this height: the FRI domain has 2048 points for
// 256 rows, and the expected numbers of kept columns hold for this size.
constexpr std::size_t kHeight = 256;

// The element type of a table's matrix, read off its storage pointer. The expression stands inside
// decltype, so no table is constructed.
template <typename Table>
using FieldOf = std::remove_cvref_t<decltype(*Table().matrix.storage().data())>;

// The same seed gives the same table, because everything random comes from one generator in a
// fixed order. The tests rely on this to build equal tables separately instead of copying one.
template <typename Table>
Table random_table(uint64_t seed) {
  using FF = FieldOf<Table>;
  std::mt19937_64 rng(seed);
  Table table;
  table.matrix = matrix_helper::Matrix<FF>::par_zeros(kHeight, Table::kNumColumns,
                                                      matrix_helper::Order::kColumnMajor);
  // Sized by the storage, so the copy below fills the matrix exactly.
  const std::vector<FF> values = random_elements<FF>(table.matrix.storage().size(), rng);
  std::copy(values.begin(), values.end(), table.matrix.storage().begin());
  table.randomizer_count = 98;
  table.domains = table::test_runs::domains_for_height(kHeight);
  // The seed bytes belong to the table's identity as well: the interpolants are randomized, so
  // tables with equal columns but other seed bytes could give other answers.
  for (uint8_t& byte : table.randomizer_seed) byte = static_cast<uint8_t>(rng());
  return table;
}

// The leaf of a row: the Tip5 hash of its base-field words, element by element.
template <typename Row>
Digest leaf_of(const Row& row) {
  // An extension-field element adds its three coefficients in order, so a row of four quotient
  // segment values is hashed as 12 words, while a main row adds one word per column.
  std::vector<BFieldElement> words;
  for (const auto& e : row) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(e)>, BFieldElement>) {
      words.push_back(e);
    } else {
      words.insert(words.end(), e.coefficients.begin(), e.coefficients.end());
    }
  }
  return Tip5::hash_varlen(words);
}

// Recomputes the leaves from the opened rows, so a change in a row's value reaches the verifier as
// a different leaf. Leaves are passed in the order of `indices`, repeats included.
template <typename Row>
bool opening_verifies(const Digest& root, std::size_t num_leafs,
                      std::span<const std::size_t> indices, const Opening<Row>& opening) {
  std::vector<Digest> leafs;
  for (const Row& row : opening.rows) leafs.push_back(leaf_of(row));
  return testing::verifier::verify_merkle_opening(root, num_leafs, indices, leafs,
                                                  opening.authentication_structure);
}

// Everything a proof reads of a committed table: its root, its rows and values at two
// out-of-domain points, its weighted column sum, and an opening.
template <typename Table>
struct Answers {
  Digest root;
  typename CommittedTable<Table>::OutOfDomainRow at_z;
  typename CommittedTable<Table>::OutOfDomainRow at_next_z;
  std::vector<XFieldElement> weighted_sum;  // coefficients
  std::vector<typename CommittedTable<Table>::Row> opened_rows;
  std::vector<Digest> authentication_structure;
  // Compares member by member, so a single check covers everything collected here.
  bool operator==(const Answers&) const = default;
};

std::vector<XFieldElement> coefficients_of(const Polynomial<XFieldElement>& p) {
  const auto c = p.coefficients();
  return {c.begin(), c.end()};
}

// Queries the table at z and at z times the trace generator, the point one row further on. The
// table is taken by const reference, so it can be asked again, as the loop over pool sizes does.
template <typename Table>
Answers<Table> answers_of(const CommittedTable<Table>& committed, const XFieldElement& z,
                          const std::vector<XFieldElement>& weights,
                          std::span<const std::size_t> indices) {
  const XFieldElement next_z = z * committed.table().domains.trace.generator;
  auto opening = committed.open(indices);
  EXPECT_TRUE(opening.has_value());
  return {committed.root(),
          *committed.evaluate_at(z),
          *committed.evaluate_at(next_z),
          coefficients_of(committed.weighted_sum_of_columns(weights)),
          opening->rows,
          opening->authentication_structure};
}

template <typename Table>
void check_committed_table(uint64_t seed) {
  std::mt19937_64 rng(seed);
  const XFieldElement z = sample_xfield_element(rng);
  const std::vector<XFieldElement> weights =
      random_elements<XFieldElement>(Table::kNumColumns, rng);
  // Out of order and with 17 twice, so rows must come back per requested index, neither sorted nor
  // merged. 0 and 1 are neighbouring leaves, and 2047 is the last of the 2048.
  const std::vector<std::size_t> indices = {0, 1, 1023, 17, 17, 2047};

  // Stays uncommitted and serves as the reference for the columns and for the direct calls of the
  // master-table functions.
  const Table table = random_table<Table>(seed);
  CommittedTable<Table> cached =
      CommittedTable<Table>::commit(random_table<Table>(seed), LdeTraceCaching::kCache);
  CommittedTable<Table> just_in_time =
      CommittedTable<Table>::commit(random_table<Table>(seed), LdeTraceCaching::kNoCache);
  EXPECT_TRUE(cached.keeps_extension());
  EXPECT_FALSE(just_in_time.keeps_extension());
  // Just in time, 256 rows keep the coefficients of every main column and 42 aux columns within
  // the budget; a kept extension needs none.
  EXPECT_EQ(cached.kept_coefficient_columns(), 0u);
  // Under kNoCache the choice is explicit, so no memory test is made and the counts do not vary
  // with the machine.
  EXPECT_EQ(just_in_time.kept_coefficient_columns(),
            (std::is_same_v<Table, MasterMainTable> ? 379u : 42u));
  // Committing just in time leaves the columns as they were.
  EXPECT_TRUE(std::ranges::equal(just_in_time.table().matrix.storage(), table.matrix.storage()));

  // The cached table's answers become the yardstick for every later comparison in this function.
  const Answers<Table> expected = answers_of(cached, z, weights, indices);
  // The building blocks give the same answers.
  ASSERT_EQ(expected.opened_rows.size(), indices.size());
  // Compared element by element because reveal_rows returns rows as vectors, whereas the opening
  // holds fixed-width rows.
  const auto revealed = mt::reveal_rows(table, indices);
  for (std::size_t k = 0; k < indices.size(); ++k) {
    EXPECT_TRUE(std::ranges::equal(expected.opened_rows[k], revealed[k])) << k;
  }
  EXPECT_TRUE(std::ranges::equal(expected.at_z, mt::out_of_domain_row(table, z)));
  EXPECT_EQ(expected.weighted_sum, coefficients_of(mt::weighted_sum_of_columns(table, weights)));
  // The opening is a Merkle opening of the root, checked independently of the tree.
  Opening<typename CommittedTable<Table>::Row> opening{expected.opened_rows,
                                                       expected.authentication_structure};
  EXPECT_TRUE(opening_verifies(expected.root, 2048, indices, opening));
  // Adds one to column 3 of the row opened for index 1023, which makes its leaf wrong. That index
  // is requested once, so the failure does not come from two unequal rows for the same leaf.
  // `opening` holds copies, which leaves `expected` unchanged for the comparisons that follow.
  auto& entry = opening.rows[2][3];
  // The cast lifts the base-field one to the row's element type, so the same line works for main
  // and aux rows.
  entry = entry + std::remove_cvref_t<decltype(entry)>(BFieldElement::one());
  EXPECT_FALSE(opening_verifies(expected.root, 2048, indices, opening));

  // Just in time, for every pool size, and cached after giving up the extension.
  for (const std::size_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    lumera::with_pool_threads(
        threads, [&] { EXPECT_TRUE(answers_of(just_in_time, z, weights, indices) == expected); });
  }
  // The tree is kept, so the root cannot change here; the opened rows now have to be recomputed
  // from the trace columns and still match the earlier ones.
  cached.release_extension();
  EXPECT_FALSE(cached.keeps_extension());
  EXPECT_TRUE(answers_of(cached, z, weights, indices) == expected);

  // An index outside the FRI domain is refused.
  const std::vector<std::size_t> outside = {3, 2048};
  EXPECT_THAT([&] { (void)just_in_time.open(outside); },
              ::testing::ThrowsMessage<lumera::Panic>(
                  ::testing::HasSubstr("row index outside the FRI domain")));
}

TEST(CommittedTable, MasterTablesGiveTheSameAnswersCachedAndJustInTime) {
  check_committed_table<MasterMainTable>(471);
  check_committed_table<MasterAuxTable>(472);
}

// Without a caching choice of the caller, the committing thread's OVM_LDE_TRACE decides: each
// case commits on a fresh thread, which reads the setting on first use.
TEST(CommittedTable, WithoutAChoiceThisThreadsSettingDecides) {
  // The text is copied into `saved` because the pointer from getenv may no longer be valid once
  // setenv or unsetenv has changed the variable.
  const char* previous = std::getenv(config::kLdeTraceVariable);
  const std::optional<std::string> saved =
      previous == nullptr ? std::nullopt : std::optional<std::string>(previous);
  struct Case {
    const char* setting;  // nullptr: unset, the automatic mode (a small table fits)
    bool keeps_extension;
  };
  // The upper-case entry shows that the spelling NO_CACHE is read like no_cache. The unset case
  // counts on the memory test letting a table of 256 rows through.
  const Case kCases[] = {
      {"cache", true}, {"no_cache", false}, {"NO_CACHE", false}, {nullptr, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
    if (c.setting == nullptr) {
      ::unsetenv(config::kLdeTraceVariable);
    } else {
      ::setenv(config::kLdeTraceVariable, c.setting, 1);
    }
    // Both flags start at the opposite of the expected value, so the checks cannot pass unless the
    // thread has written them.
    bool main_keeps = !c.keeps_extension, aux_keeps = !c.keeps_extension;
    // The thread captures the locals by reference, so it is joined before they are read and before
    // the next case changes the environment.
    std::thread([&] {
      main_keeps = CommittedMainTable::commit(random_table<MasterMainTable>(481), std::nullopt)
                       .keeps_extension();
      aux_keeps = CommittedAuxTable::commit(random_table<MasterAuxTable>(482), std::nullopt)
                      .keeps_extension();
    }).join();
    EXPECT_EQ(main_keeps, c.keeps_extension);
    EXPECT_EQ(aux_keeps, c.keeps_extension);
  }
  // Puts the environment back, including the unset state, so tests that run later in this process
  // see what they would have seen without this one.
  if (saved.has_value()) {
    ::setenv(config::kLdeTraceVariable, saved->c_str(), 1);
  } else {
    ::unsetenv(config::kLdeTraceVariable);
  }
}

// Segment s gets length - s coefficients, so a length of 40 yields 40, 39, 38 and 37. `length`
// must be at least 4 to leave every segment a coefficient.
quotient::SegmentPolynomials random_segments(std::mt19937_64& rng, std::size_t length) {
  quotient::SegmentPolynomials segments;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    segments[s] = Polynomial<XFieldElement>(random_elements<XFieldElement>(length - s, rng));
  }
  return segments;
}

// The cached path's codeword table: column-major, one column per segment.
quotient::SegmentCodewords column_major_codewords(const quotient::SegmentPolynomials& segments,
                                                  const ArithmeticDomain& fri) {
  quotient::SegmentCodewords codewords;
  codewords.column_major = quotient::quotient_segment_codewords(fri, segments);
  // The strides are 1 between rows and fri.length between columns, so entry (r, s) lies at s *
  // fri.length + r. The view points into column_major's buffer and is valid only as long as that
  // buffer lives.
  codewords.table =
      MatrixView<const XFieldElement>(codewords.column_major.data(), fri.length, 4, 1, fri.length);
  return codewords;
}

TEST(CommittedQuotientSegments, RootRowsAndValuesAreTheCodewordTables) {
  std::mt19937_64 rng(474);
  // The domain has 256 points for at most 40 coefficients per segment, and its offset of 7 makes
  // it a coset, so points computed without the offset would give other rows.
  const ArithmeticDomain fri = ArithmeticDomain::from_length(256)->at_offset(BFieldElement(7));
  const quotient::SegmentPolynomials segments = random_segments(rng, 40);
  const quotient::SegmentCodewords codewords = column_major_codewords(segments, fri);
  // The expected leaves are hashed row by row with leaf_of, which keeps them independent of the
  // digest writer used by `commit`.
  std::vector<Digest> leafs;
  for (std::size_t r = 0; r < fri.length; ++r) {
    std::vector<XFieldElement> row;
    for (std::size_t s = 0; s < 4; ++s) row.push_back(codewords.table(r, s));
    leafs.push_back(leaf_of(row));
  }
  const std::vector<XFieldElement> all = codewords.column_major;

  // Receives a second, equal codeword table, because `commit` takes its own and discards it, while
  // the test still reads the first.
  auto committed =
      CommittedQuotientSegments::commit(segments, column_major_codewords(segments, fri), fri);
  ASSERT_TRUE(committed.has_value());
  // The reference tree is built sequentially, so this also compares the parallel construction with
  // the sequential one.
  EXPECT_EQ(committed->root(), MerkleTree::sequential_new(leafs)->root());

  const std::vector<std::size_t> indices = {5, 255, 5, 0, 128};
  const auto opening = committed->open(indices);
  ASSERT_TRUE(opening.has_value());
  for (std::size_t k = 0; k < indices.size(); ++k) {
    for (std::size_t s = 0; s < 4; ++s) {
      // For index 5 and segment 2 this reads entry 2 * 256 + 5 = 517. The committed side no longer
      // has a codeword table, so its value comes from evaluating the segment.
      EXPECT_EQ(opening->rows[k][s], all[s * fri.length + indices[k]]);
    }
  }
  EXPECT_TRUE(opening_verifies(committed->root(), fri.length, indices, *opening));

  // A random point is enough: evaluate_at takes the point as given and does not raise it to the
  // fourth power itself.
  const XFieldElement z4 = sample_xfield_element(rng);
  const auto values = committed->evaluate_at(z4);
  for (std::size_t s = 0; s < 4; ++s) EXPECT_EQ(values[s], segments[s].evaluate(z4));
  const std::vector<XFieldElement> weights = random_elements<XFieldElement>(4, rng);
  EXPECT_EQ(coefficients_of(committed->weighted_sum_of_columns(weights)),
            coefficients_of(combine_quotient_segments(segments, weights)));

  // 256 equals the domain length and is thus the first index outside; the panic comes from
  // recomputing the rows, before the tree is consulted.
  const std::vector<std::size_t> outside = {256};
  EXPECT_THAT([&] { (void)committed->open(outside); },
              ::testing::ThrowsMessage<lumera::Panic>(
                  ::testing::HasSubstr("revealed index outside the quotient segment table")));
}

}  // namespace
}  // namespace orvik_vm::stark
