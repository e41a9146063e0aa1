/*
 * Checks the just-in-time computation of the quotient segments against a reference that extends
 * both tables in full, interpolates the combined quotient and deals its coefficients out to four
 * segments. Random tables serve the equality, thread-count and failure tests, since both paths
 * must agree whether or not the constraints hold; the tables of a real run serve the degree bound.
 * Several tests call the computation repeatedly on one set of tables, so they rely on the matrices
 * being put back after each call. The splitting step is also tested alone, by recombining its
 * segments at each coset point.
 */
#include "orvik_vm/stark/quotient/jit_segments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/constraints/degree_bounds.h"
#include "orvik_vm/lde/lde.h"
#include "orvik_vm/stark/quotient/quotient.h"
#include "orvik_vm/stark/quotient/quotient_segments.h"
#include "orvik_vm/table/master_table/table_commitment.h"
#include "orvik_vm/table/testing/honest_runs.h"
#include "orvik_vm/table/testing/table_testing.h"

namespace orvik_vm::stark::quotient {
namespace {

using table::master_table::MasterAuxTable;
using table::master_table::MasterMainTable;
using table::master_table::ProofDomains;

// The length must be one that from_length accepts, as its result is dereferenced at once; the
// callers here pass powers of two.
ArithmeticDomain domain(uint64_t length, uint64_t offset) {
  return ArithmeticDomain::from_length(length)->at_offset(BFieldElement(offset));
}

// The prover's domains for a trace of `height` rows: the randomized trace domain the next
// power of two of height + randomizers, the FRI and quotient domains 4 times that at offset 7.
ProofDomains domains_for(uint64_t height, uint64_t randomizers) {
  // bit_ceil leaves an exact power of two alone, so 16 rows with 0 randomizers stay at 16 points,
  // while 16 + 17 = 33 goes up to 64. The failure cases below use both to get quotient domains of
  // the wrong size.
  const uint64_t randomized = std::bit_ceil(height + randomizers);
  return {*ArithmeticDomain::from_length(height), *ArithmeticDomain::from_length(randomized),
          domain(4 * randomized, 7), domain(4 * randomized, 7)};
}

// Master tables of random values with their domains and seeds, random challenges and weights.
struct Tables {
  Tables(uint64_t height, uint64_t randomizers, uint64_t seed)
      : challenges(table::test_tables::random_challenges(seed)) {
    // One generator fills everything below in a fixed order, so equal arguments give equal tables,
    // seeds and weights. Reordering the loops changes the values drawn.
    std::mt19937_64 rng(seed);
    main.matrix = Matrix<BFieldElement>::par_zeros(height, MasterMainTable::kNumColumns,
                                                   matrix_helper::Order::kColumnMajor);
    aux.matrix = matrix_helper::par_zeros(height, MasterAuxTable::kNumColumns, true);
    for (BFieldElement& e : main.matrix.storage()) e = lumera::math::sample_bfield_element(rng);
    for (XFieldElement& e : aux.matrix.storage()) e = lumera::math::sample_xfield_element(rng);
    main.randomizer_count = aux.randomizer_count = randomizers;
    main.domains = aux.domains = domains_for(height, randomizers);
    for (uint8_t& b : main.randomizer_seed) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : aux.randomizer_seed) b = static_cast<uint8_t>(rng());
    weights.resize(kNumQuotientWeights);
    for (XFieldElement& w : weights) w = lumera::math::sample_xfield_element(rng);
  }

  // Tests call this several times on the same object, which gives comparable results only because
  // the call puts both matrices back.
  [[nodiscard]] QuotientSegments jit(KeptCoefficientColumns kept) {
    return compute_quotient_segments_with_jit_lde(main, aux, challenges, weights, kept);
  }

  MasterMainTable main;
  MasterAuxTable aux;
  challenges::Challenges challenges;
  std::vector<XFieldElement> weights;
};

// The cached path: both tables extended onto the quotient domain, the combined quotient there,
// its interpolant's coefficients dealt out cyclically into four segments, each evaluated on the
// FRI domain (column-major).
struct CachedSegments {
  std::vector<XFieldElement> codewords;
  // Entry s holds the coefficients of x^s, x^(s+4), x^(s+8) and so on of the quotient, lowest
  // first.
  std::array<std::vector<XFieldElement>, kNumQuotientSegments> coefficients;
};
// The combined quotient's interpolant over the quotient domain, from the tables' cached
// extension (the FRI domain's, as long as the quotient domain).
Polynomial<XFieldElement> cached_quotient(MasterMainTable& main, MasterAuxTable& aux,
                                          const challenges::Challenges& challenges,
                                          std::span<const XFieldElement> weights) {
  const ProofDomains& d = main.domains;
  // kCache makes the extensions stay in extended_matrix, which is dereferenced just below.
  table::master_table::maybe_low_degree_extend_all_columns(main, config::LdeTraceCaching::kCache);
  table::master_table::maybe_low_degree_extend_all_columns(aux, config::LdeTraceCaching::kCache);
  const std::vector<XFieldElement> quotient = all_quotients_combined(
      std::as_const(*main.extended_matrix).view(), std::as_const(*aux.extended_matrix).view(),
      d.trace, d.quotient, challenges, weights);
  // The extensions are dropped once used. Otherwise the tables would go on holding an extension of
  // the old matrix after a caller changes a cell, as the honest-run test does between calls.
  main.extended_matrix.reset();
  aux.extended_matrix.reset();
  // The values were taken on a coset, so the interpolation needs the same offset; with another one
  // the coefficients would be scaled by powers of the ratio.
  return Polynomial<XFieldElement>::fast_coset_interpolate(d.quotient.offset, quotient);
}

CachedSegments cached_segments(MasterMainTable& main, MasterAuxTable& aux,
                               const challenges::Challenges& challenges,
                               std::span<const XFieldElement> weights) {
  const ProofDomains& d = main.domains;
  Polynomial<XFieldElement> interpolant = cached_quotient(main, aux, challenges, weights);
  const std::vector<XFieldElement> q = interpolant.mutable_coefficients();
  CachedSegments out;
  std::array<Polynomial<XFieldElement>, kNumQuotientSegments> segments;
  for (std::size_t s = 0; s < kNumQuotientSegments; ++s) {
    // Segment 1 of a 128-coefficient quotient receives q[1], q[5], ..., q[125], 32 in all. This
    // gives q(x) as the sum of x^s * q_s(x^4) over s = 0 to 3, the identity that the Segmentify
    // test checks pointwise.
    for (std::size_t k = s; k < q.size(); k += kNumQuotientSegments) {
      out.coefficients[s].push_back(q[k]);
    }
    segments[s] = Polynomial<XFieldElement>(out.coefficients[s]);
  }
  out.codewords = quotient_segment_codewords(d.fri, segments);
  return out;
}

// Column-major, as the cached path lays the segment codewords out.
std::vector<XFieldElement> column_major(const Matrix<XFieldElement>& m) {
  std::vector<XFieldElement> out;
  for (std::size_t c = 0; c < m.n_columns(); ++c) {
    for (std::size_t r = 0; r < m.n_rows(); ++r) out.push_back(m(r, c));
  }
  return out;
}

// Columns in place, some of each table's coefficients kept beside it (the main table's in
// part), and every column's (more than there are: all).
constexpr KeptCoefficientColumns kKept[] = {{0, 0}, {200, 40}, {379, 0}, {1000, 1000}};

TEST(JitQuotientSegments, EqualTheCachedPathsSegmentsAndRestoreTheTables) {
  // With 16 rows and 5 randomizers the randomized domain has bit_ceil(21) = 32 points and the FRI
  // domain 4 * 32 = 128, the row count asserted below.
  Tables t(16, 5, 3);
  // The copies are taken before the cached path runs, so the comparisons in the loop cover that
  // path's effect on the matrices too.
  const Matrix<BFieldElement> main_before = t.main.matrix.clone();
  const Matrix<XFieldElement> aux_before = t.aux.matrix.clone();
  const CachedSegments cached = cached_segments(t.main, t.aux, t.challenges, t.weights);
  for (const KeptCoefficientColumns& kept : kKept) {
    SCOPED_TRACE(testing::Message() << "kept " << kept.main << ", " << kept.aux);
    const QuotientSegments jit = t.jit(kept);
    EXPECT_TRUE(std::ranges::equal(t.main.matrix.storage(), main_before.storage()));
    EXPECT_TRUE(std::ranges::equal(t.aux.matrix.storage(), aux_before.storage()));
    // The shape is asserted first, because the flattened vectors compared next would not tell a
    // 128 x 4 matrix from another shape with the same sequence of values.
    ASSERT_EQ(jit.codewords.n_rows(), 128u);
    ASSERT_EQ(jit.codewords.n_columns(), 4u);
    EXPECT_EQ(column_major(jit.codewords), cached.codewords);
    for (std::size_t s = 0; s < kNumQuotientSegments; ++s) {
      const auto c = jit.polynomials[s].coefficients();
      EXPECT_EQ(std::vector<XFieldElement>(c.begin(), c.end()), cached.coefficients[s]) << s;
    }
  }
}

TEST(JitQuotientSegments, AreTheSameForEveryThreadCount) {
  Tables t(16, 5, 4);
  // The single-threaded result is the reference. kKept[1] keeps only part of either table's
  // coefficients, so kept columns and columns worked on in place both occur.
  const QuotientSegments one = lumera::with_pool_threads(1, [&] { return t.jit(kKept[1]); });
  for (const std::size_t threads : {3u, 16u}) {
    const QuotientSegments other =
        lumera::with_pool_threads(threads, [&] { return t.jit(kKept[1]); });
    EXPECT_TRUE(std::ranges::equal(other.codewords.storage(), one.codewords.storage())) << threads;
    for (std::size_t s = 0; s < kNumQuotientSegments; ++s) {
      EXPECT_TRUE(std::ranges::equal(other.polynomials[s].coefficients(),
                                     one.polynomials[s].coefficients()));
    }
  }
}

TEST(JitQuotientSegments, AFailureLeavesTheTablesAsTheyWere) {
  struct Case {
    const char* what;
    uint64_t randomizers;
    std::size_t n_weights;
    bool row_major_main;
    // Compared as a whole with the panic's text, line breaks and spacing included.
    std::string message;
  };
  // With 5 randomizers the sizes fit: 128 quotient points are eight cosets of 16, the trace
  // length. With 17 there are 256 points, so cosets of 32, too long; with 0 there are 64, so
  // cosets of 8, too short.
  const std::vector<Case> cases = {
      {"595 weights, in the first coset", 5, 595, false,
       "assertion `left == right` failed\n  left: 595\n right: 596"},
      {"a working domain longer than the trace", 17, 596, false,
       "assertion failed: working_domain.length <= domains.trace.length"},
      {"a working domain shorter than the trace", 0, 596, false,
       "the working domain must be as long as the trace domain"},
      {"a main table stored row by row", 5, 596, true, "column is not contiguous"},
  };
  // The weight count fails only once the first coset is under way, when columns may already be
  // changed in place, so it is tried with no, some and all coefficients kept. The other failures
  // run with one setting.
  for (const auto& [c, kept] : {std::pair(cases[0], kKept[0]), std::pair(cases[0], kKept[1]),
                                std::pair(cases[0], kKept[3]), std::pair(cases[1], kKept[1]),
                                std::pair(cases[2], kKept[1]), std::pair(cases[3], kKept[1])}) {
    SCOPED_TRACE(testing::Message() << c.what << ", kept " << kept.main << ", " << kept.aux);
    Tables t(16, c.randomizers, 5);
    t.weights.resize(c.n_weights);
    if (c.row_major_main) {
      // Copies the same values cell by cell, so that only the storage order differs from the valid
      // table. The 16 must match the height given to Tables above.
      Matrix<BFieldElement> rows = Matrix<BFieldElement>::par_zeros(
          16, MasterMainTable::kNumColumns, matrix_helper::Order::kRowMajor);
      for (std::size_t r = 0; r < 16; ++r) {
        for (std::size_t col = 0; col < MasterMainTable::kNumColumns; ++col) {
          rows(r, col) = t.main.matrix(r, col);
        }
      }
      t.main.matrix = std::move(rows);
    }
    // Taken after the layout swap: the final comparison walks raw storage, so a column-major copy
    // would differ from an untouched row-major matrix.
    const Matrix<BFieldElement> main_before = t.main.matrix.clone();
    const Matrix<XFieldElement> aux_before = t.aux.matrix.clone();
    try {
      (void)t.jit(kept);
      // Records the failure without leaving the test, so the comparisons after the try block still
      // run.
      ADD_FAILURE() << "no panic";
    } catch (const lumera::Panic& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_TRUE(std::ranges::equal(t.main.matrix.storage(), main_before.storage()));
    EXPECT_TRUE(std::ranges::equal(t.aux.matrix.storage(), aux_before.storage()));
  }
}

// Random weights over the honest tables of a real run: the combined quotient is a polynomial
// of degree within the largest constraint's bound, and the just-in-time segments are the
// cached path's. One changed cell of either table makes the quotient's degree the domain's.
TEST(HonestQuotient, StaysWithinItsDegreeBoundUntilACellChanges) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "tables of 256 rows: release builds only";
#endif
  namespace test_runs = table::test_runs;
  const std::string code = test_runs::programs()[3];
  const vm::TracedRun run = test_runs::trace_of(code);
  const challenges::Challenges challenges =
      test_runs::challenges_for(run.trace, test_runs::input_of(code), run.public_output);
  // A fixed seed keeps the randomizers, and with them the degrees measured below, the same on each
  // run.
  table::master_table::RandomizerSeed seed{};
  seed[0] = 17;
  MasterMainTable main = MasterMainTable::from_trace(
      run.trace, test_runs::domains_for_height(std::bit_ceil(run.trace.height())), 98, seed);
  // Padding comes before the aux table is derived, so that the aux columns cover the padding rows
  // too.
  main.pad();
  MasterAuxTable aux = main.extend(challenges);
  std::mt19937_64 rng(12);
  std::vector<XFieldElement> weights(kNumQuotientWeights);
  for (XFieldElement& w : weights) w = lumera::math::sample_xfield_element(rng);

  const uint64_t n = main.domains.trace.length;
  // The 98 must equal the randomizer count given to from_trace, since the bound grows with the
  // degree of the randomized columns.
  const int64_t bound = orvik_air::constraints::max_degree_with_origin(n, 98).degree;
  // Interpolating L values gives a degree of at most L - 1. The assertion below needs a gap
  // between that and the bound, or the changed cells could not be told from honest ones.
  const int64_t full_degree = static_cast<int64_t>(main.domains.quotient.length) - 1;
  ASSERT_LT(bound, full_degree);
  EXPECT_LE(cached_quotient(main, aux, challenges, weights).degree(), bound);

  const QuotientSegments jit =
      compute_quotient_segments_with_jit_lde(main, aux, challenges, weights, {379, 42});
  const CachedSegments cached = cached_segments(main, aux, challenges, weights);
  EXPECT_EQ(column_major(jit.codewords), cached.codewords);
  for (std::size_t s = 0; s < kNumQuotientSegments; ++s) {
    // Coefficient j of segment s is coefficient 4j + s of the quotient, so 4j + s <= bound gives j
    // <= bound / 4, rounded down. A bound of 10, for instance, allows j up to 2 in segment 0.
    EXPECT_LE(jit.polynomials[s].degree(), bound / 4) << s;
  }

  struct Cell {
    const char* what;
    bool aux;
    std::size_t row, column;
  };
  for (const Cell& cell :
       {Cell{"a processor cell", false, 3, 8}, Cell{"a RAM cell", false, 100, 52},
        Cell{"an aux cell of the op stack", true, 0, 14}}) {
    SCOPED_TRACE(cell.what);
    // Changes the stored cell only; the aux table is not derived again after a main cell moves.
    // Adding 1 and later -1 in the field restores the cell exactly.
    const auto change = [&](int by) {
      if (cell.aux) {
        aux.matrix(cell.row, cell.column) += XFieldElement(BFieldElement::from_i32(by));
      } else {
        main.matrix(cell.row, cell.column) += BFieldElement::from_i32(by);
      }
    };
    change(1);
    // A broken constraint no longer vanishes where its zerofier does, so the pointwise quotients
    // stop being values of a low-degree polynomial and the interpolant takes the full degree. The
    // expectation is non-fatal, so the undo below still runs and the next cell starts from honest
    // tables.
    EXPECT_EQ(cached_quotient(main, aux, challenges, weights).degree(), full_degree);
    change(-1);
  }
}

// Random coset values: q_0(x^4) + x q_1(x^4) + x^2 q_2(x^4) + x^3 q_3(x^4) gives back the value
// at each of the N*8 points, and codeword row r holds the segments at FRI point r itself.
// FRI domains of eight cosets of the segments' length, of exactly their length, and shorter.
TEST(Segmentify, SegmentsRecombineToTheCosetValues) {
  constexpr std::size_t kRows = 8;
  std::mt19937_64 rng(9);
  // Cell (r, c) is the value at offset * root^(8r + c): a column is one coset, a row the same step
  // in each coset.
  Matrix<XFieldElement> coset_quotients = matrix_helper::par_zeros(kRows, kNumCosets, true);
  for (XFieldElement& e : coset_quotients.storage()) e = lumera::math::sample_xfield_element(rng);
  const BFieldElement root = *lumera::math::primitive_root_of_unity(kRows * kNumCosets);
  // The 64 coset values make segments of 64 / 4 = 16 coefficients, and the lengths are 128, 16 and
  // 8. In the last case the codewords alone could not determine a segment, so the polynomials are
  // checked as well.
  for (const std::size_t fri_length : {2 * kRows * kNumCosets, kRows * kNumCosets / 4, kRows}) {
    SCOPED_TRACE(fri_length);
    const ArithmeticDomain fri = domain(fri_length, 7);
    const QuotientSegments segments = segmentify(std::as_const(coset_quotients).view(), root, fri);

    const auto at = [&](const BFieldElement& x, std::size_t s) {
      return segments.polynomials[s].evaluate(XFieldElement(x));
    };
    for (std::size_t m = 0; m < kRows * kNumCosets; ++m) {
      // Point m = 19 belongs to row 2, column 3. The coset offset is the FRI domain's own, so both
      // checks depend on the same offset.
      const BFieldElement x = fri.offset * root.mod_pow_u64(m);
      const BFieldElement x4 = x.mod_pow_u64(4);
      XFieldElement value = XFieldElement::zero();
      for (std::size_t s = 0; s < kNumQuotientSegments; ++s) {
        value += at(x4, s) * x.mod_pow_u64(s);
      }
      ASSERT_EQ(value, coset_quotients(m / kNumCosets, m % kNumCosets)) << m;
    }
    const std::vector<BFieldElement> fri_points = fri.domain_values();
    ASSERT_EQ(segments.codewords.n_rows(), fri.length);
    for (std::size_t r = 0; r < fri.length; ++r) {
      for (std::size_t s = 0; s < kNumQuotientSegments; ++s) {
        ASSERT_EQ(segments.codewords(r, s), at(fri_points[r], s)) << r;
      }
    }
  }
}

TEST(Segmentify, RefusesShapesThatCannotBeSplit) {
  struct Case {
    std::size_t rows, cosets;
    std::string message;
  };
  // Each shape fails a different check. One row of 2 cosets leaves 2 / 4 = 0 output rows in
  // integer division, which is not a power of two; it also has fewer rows than cosets and fewer
  // cosets than segments, so its message fixes the order of the checks. Shapes 4 x 8 and 8 x 2
  // pass the power-of-two checks and fail one later rule each.
  const std::vector<Case> cases = {
      {3, 8, "assertion failed: num_input_rows.is_power_of_two()"},
      {8, 6, "assertion failed: num_cosets.is_power_of_two()"},
      {1, 2, "assertion failed: num_output_rows.is_power_of_two()"},
      {4, 8, "working domain length: 4 versus num cosets: 8"},
      {8, 2, "num cosets: 2 versus num segments: 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Matrix<XFieldElement> m = matrix_helper::par_zeros(c.rows, c.cosets, true);
    try {
      (void)segmentify(m.view(), BFieldElement::one(), domain(64, 7));
      ADD_FAILURE() << "no panic";
    } catch (const lumera::Panic& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace orvik_vm::stark::quotient
