#include "orvik_vm/testing/verifier/quotient_identity.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/stark/quotient/quotient.h"
#include "orvik_vm/table/testing/table_testing.h"

namespace orvik_vm::testing::verifier {
namespace {

using arithmetic_domain::ArithmeticDomain;
using matrix_helper::Matrix;

constexpr std::size_t kMain = 379;
constexpr std::size_t kAux = 88;

// The verifier's single-point quotient, with the rows lifted to the extension field, against
// the prover's quotient codeword over a whole domain of random rows: two independent paths
// to the same values, at every point, for domains 2, 4 and 8 times the trace domain (the next
// row is `unit` rows on, and wraps around).
TEST(CombinedQuotientAt, AgreesWithTheProversQuotientAtEveryPoint) {
  std::mt19937_64 rng(52);
  const ArithmeticDomain trace = *ArithmeticDomain::from_length(4);
  for (const uint64_t unit : {2u, 4u, 8u}) {
    SCOPED_TRACE(unit);
    const uint64_t length = 4 * unit;
    const ArithmeticDomain on = ArithmeticDomain::from_length(length)->at_offset(BFieldElement(7));
    Matrix<BFieldElement> main =
        Matrix<BFieldElement>::par_zeros(length, kMain, matrix_helper::Order::kRowMajor);
    Matrix<XFieldElement> aux = matrix_helper::par_zeros(length, kAux, false);
    for (BFieldElement& e : main.storage()) e = lumera::math::sample_bfield_element(rng);
    for (XFieldElement& e : aux.storage()) e = lumera::math::sample_xfield_element(rng);
    std::vector<XFieldElement> weights(596);
    for (XFieldElement& w : weights) w = lumera::math::sample_xfield_element(rng);
    const auto challenges = table::test_tables::random_challenges(rng());

    const auto codeword = stark::quotient::all_quotients_combined(
        std::as_const(main).view(), std::as_const(aux).view(), trace, on, challenges, weights);
    ASSERT_EQ(codeword.size(), length);
    const auto points = on.domain_values();
    auto lifted_row = [&](std::size_t r) {
      std::vector<XFieldElement> row;
      for (std::size_t c = 0; c < kMain; ++c) row.emplace_back(main(r, c));
      return row;
    };
    auto aux_row = [&](std::size_t r) {
      std::vector<XFieldElement> row;
      for (std::size_t c = 0; c < kAux; ++c) row.push_back(aux(r, c));
      return row;
    };
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t next = (i + unit) % length;
      EXPECT_EQ(combined_quotient_at(XFieldElement(points[i]), trace.length, trace.generator,
                                     lifted_row(i), aux_row(i), lifted_row(next), aux_row(next),
                                     challenges.values(), weights),
                codeword[i])
          << "point " << i;
    }
  }
}

}  // namespace
}  // namespace orvik_vm::testing::verifier
