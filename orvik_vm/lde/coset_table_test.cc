/*
 * Checks a table that evaluates randomized columns on cosets against plain polynomial evaluation,
 * and checks that the columns come back unchanged. A fixture draws seeded random columns and
 * randomizers and interpolates the columns before any table is built on them, since the table
 * overwrites their storage. The main check then writes words beside the columns, enters cosets one
 * after another, leaves, and compares the storage with a clone once the table's scope has closed.
 * The other tests cover destruction during unwinding and a constructor that refuses its input.
 */
#include "orvik_vm/lde/coset_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "lumera/math/internal/test_polynomials.h"
#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"

namespace orvik_vm::lde {
namespace {

using arithmetic_domain::ArithmeticDomain;
using lumera::math::XFieldElement;
using lumera::math::testing_support::random_elements;
using lumera::math::testing_support::random_poly;
using matrix_helper::Matrix;

// Three columns of 16 rows and their randomizers, `randomizer_degree` each: below the column
// length, or above it so that the randomizer wraps around the coset.
template <typename FF>
struct Columns {
  Matrix<FF> matrix = Matrix<FF>::par_zeros(16, 3, matrix_helper::Order::kColumnMajor);
  std::vector<Polynomial<FF>> randomizers;
  std::vector<Polynomial<FF>> interpolants;  // of the columns' values, kept aside

  Columns(int64_t randomizer_degree, uint64_t seed) {
    std::mt19937_64 rng(seed);
    const std::vector<FF> values = random_elements<FF>(48, rng);
    // The storage is column-major, so column c takes values 16c to 16c + 15.
    std::copy(values.begin(), values.end(), matrix.storage().begin());
    for (std::size_t c = 0; c < 3; ++c) {
      randomizers.push_back(random_poly<FF>(randomizer_degree, rng));
      // Offset 1 matches the trace domain on which the table's constructor reads the columns.
      interpolants.push_back(Polynomial<FF>::fast_coset_interpolate(
          BFieldElement::one(), matrix.view().column(c).to_vector()));
    }
  }
  // Column c's randomized interpolant at x by Horner's rule: the independent path.
  [[nodiscard]] FF value_at(std::size_t c, BFieldElement x) const {
    // On a coset x = offset * w^j this is offset^16 - 1 for each j, as w^16 = 1; it is the single
    // factor by which the table scales a randomizer.
    const BFieldElement zerofier = x.mod_pow_u64(16) - BFieldElement::one();
    return interpolants[c].evaluate(FF(x)) + randomizers[c].evaluate(FF(x)) * FF(zerofier);
  }
};

// Kept columns: none, some, all, more than there are.
template <typename FF>
void check_cosets_and_restore(int64_t randomizer_degree, std::size_t kept_columns) {
  SCOPED_TRACE(testing::Message() << "randomizer degree " << randomizer_degree << ", kept "
                                  << kept_columns);
  Columns<FF> t(randomizer_degree, 7 + static_cast<uint64_t>(randomizer_degree));
  const Matrix<FF> before = t.matrix.clone();
  const ArithmeticDomain coset_domain = *ArithmeticDomain::from_length(16);
  {
    // The randomizers are copied into the table, so `t.value_at` can still use its own. The braces
    // matter: the destructor turns coefficients back into values, and the comparison with `before`
    // must come after it.
    CosetTable<FF> cosets(t.matrix.view(), t.randomizers, kept_columns);
    EXPECT_EQ(cosets.kept_columns(), std::min<std::size_t>(kept_columns, 3));
    // Written beside the columns, which keep their coefficients.
    for (const uint64_t offset : {7u, 21u}) {
      SCOPED_TRACE(offset);
      // Point j is offset * w^j, the order in which the table lists its rows, so index j serves
      // both sides.
      const std::vector<BFieldElement> points =
          coset_domain.at_offset(BFieldElement(offset)).domain_values();
      constexpr std::size_t kWords = sizeof(FF) / sizeof(BFieldElement);
      for (std::size_t word = 0; word < 3 * kWords; ++word) {
        std::vector<BFieldElement> out(16);
        // This has to come before the first `enter`, because the call panics while a coset is
        // entered.
        cosets.write_coset_words(word, BFieldElement(offset), out);
        for (std::size_t j = 0; j < 16; ++j) {
          const FF value = t.value_at(word / kWords, points[j]);
          ASSERT_EQ(out[j], reinterpret_cast<const BFieldElement*>(&value)[word % kWords])
              << word << ", " << j;
        }
      }
    }
    // No coset is entered yet, so the check for that passes and the length, 15 against 16 rows, is
    // what panics.
    std::vector<BFieldElement> too_short(15);
    EXPECT_THAT([&] { cosets.write_coset_words(0, BFieldElement(7), too_short); },
                ::testing::ThrowsMessage<lumera::Panic>(
                    ::testing::HasSubstr("one value per row is needed")));
    for (const uint64_t offset : {7u, 21u, 7u}) {  // entering again leaves the coset before
      SCOPED_TRACE(offset);
      // Columns without a list take the direct path from the first `enter`, then are rescaled from
      // coset to coset: 7 to 21 multiplies coefficient k by 3^k after removing the old randomizer
      // term. Returning to 7 would show anything left over from 21.
      cosets.enter(BFieldElement(offset));
      const std::vector<BFieldElement> points =
          coset_domain.at_offset(BFieldElement(offset)).domain_values();
      for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t j = 0; j < 16; ++j) {
          ASSERT_EQ(cosets.values()(j, c), t.value_at(c, points[j])) << c << ", " << j;
        }
      }
    }
    // The length is right here, so only the entered coset can cause the panic.
    std::vector<BFieldElement> out(16);
    EXPECT_THAT(
        [&] { cosets.write_coset_words(0, BFieldElement(7), out); },
        ::testing::ThrowsMessage<lumera::Panic>(::testing::HasSubstr("a coset is entered")));
    cosets.leave();
    cosets.leave();  // nothing entered: nothing to do
  }
  // Kept columns still hold values of the last coset after `leave`; it is the destructor that
  // refills them from the list before transforming back.
  EXPECT_TRUE(std::ranges::equal(t.matrix.storage(), before.storage()));
}

TEST(CosetTable, HoldsTheRandomizedInterpolantsOnEachCosetAndRestoresTheColumns) {
  for (const std::size_t threads : {1u, 4u}) {
    lumera::with_pool_threads(threads, [] {
      for (const std::size_t kept : {0u, 2u, 3u, 8u}) {
        check_cosets_and_restore<BFieldElement>(5, kept);
        check_cosets_and_restore<BFieldElement>(40, kept);  // wraps twice around 16 points
        check_cosets_and_restore<XFieldElement>(5, kept);
        check_cosets_and_restore<XFieldElement>(40, kept);
      }
    });
  }
}

// The table is fully constructed when the exception is thrown, so unwinding runs its destructor
// with coset 7 still entered. With two kept columns, those are restored from the list and the
// third by undoing the coset.
TEST(CosetTable, AnExceptionOnACosetLeavesTheColumnsAsTheyWere) {
  for (const std::size_t kept : {0u, 2u}) {
    Columns<XFieldElement> t(5, 3);
    const Matrix<XFieldElement> before = t.matrix.clone();
    EXPECT_THROW(
        {
          CosetTable<XFieldElement> cosets(t.matrix.view(), t.randomizers, kept);
          cosets.enter(BFieldElement(7));
          throw std::runtime_error("stop");
        },
        std::runtime_error);
    EXPECT_TRUE(std::ranges::equal(t.matrix.storage(), before.storage())) << kept;
  }
}

// A constructor that throws gets no destructor call, so a column already transformed would stay as
// coefficients; the checks therefore have to precede the first transform.
TEST(CosetTable, RefusesColumnsItCannotTransformBeforeTouchingThem) {
  Columns<BFieldElement> t(5, 4);
  const Matrix<BFieldElement> before = t.matrix.clone();
  auto rows = Matrix<BFieldElement>::par_zeros(16, 3, matrix_helper::Order::kRowMajor);
  auto twelve = Matrix<BFieldElement>::par_zeros(12, 3, matrix_helper::Order::kColumnMajor);
  struct Case {
    const char* message;
    matrix_helper::MatrixView<BFieldElement> columns;
    std::size_t randomizers;
  };
  // Each case breaks one condition and meets the others: two randomizers for three columns,
  // row-major storage whose column entries are not adjacent, and 12 rows.
  const Case kCases[] = {
      {"trace columns and randomizers differ in count", t.matrix.view(), 2},
      {"column is not contiguous", rows.view(), 3},
      {"the columns' length must be a power of two", twelve.view(), 3},
  };
  for (const Case& c : kCases) {
    std::vector<Polynomial<BFieldElement>> randomizers(t.randomizers.begin(),
                                                       t.randomizers.begin() + c.randomizers);
    EXPECT_THAT([&] { CosetTable<BFieldElement> cosets(c.columns, randomizers); },
                ::testing::ThrowsMessage<lumera::Panic>(::testing::HasSubstr(c.message)));
  }
  EXPECT_TRUE(std::ranges::equal(t.matrix.storage(), before.storage()));
}

}  // namespace
}  // namespace orvik_vm::lde
