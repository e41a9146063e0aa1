/*
 * Checks the cubic-extension arithmetic by computing each result along a second route: the
 * closed-form product against a general polynomial product, the mixed operators against lifted
 * operands, and inverses against multiplication back to one. Random elements come from generators
 * with fixed seeds, so a failing case repeats on the next run. Panic messages and Debug strings
 * are compared in full, so a change of wording or indentation fails here.
 */
#include "lumera/math/x_field_element.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "lumera/panic.h"

namespace lumera::math {
namespace {

using testing::ThrowsMessage;
constexpr uint64_t kP = BFieldElement::kP;

// Coefficients are given from the constant term upwards; kP - 1 stands for -1.
XFieldElement xfe(uint64_t c0, uint64_t c1, uint64_t c2) {
  return {BFieldElement(c0), BFieldElement(c1), BFieldElement(c2)};
}

XFieldElement random_xfe(std::mt19937_64& rng) { return sample_xfield_element(rng); }

TEST(XFieldElement, XCubedIsXMinusOne) {
  const XFieldElement x = xfe(0, 1, 0);
  // x^3 = x - 1, so the constant term is -1, written kP - 1, and the coefficient of x is 1.
  EXPECT_EQ(x * x * x, xfe(kP - 1, 1, 0));
  // The exponent 3 has two set bits, so this multiplies x by its square inside mod_pow_u64.
  EXPECT_EQ(x.mod_pow_u64(3), xfe(kP - 1, 1, 0));
}

TEST(XFieldElement, MultiplicationMatchesPolynomialProductModulo) {
  // Schoolbook product of degree-2 polynomials, then reduction by x^3 - x + 1 (slow path).
  std::mt19937_64 rng(11);
  for (int i = 0; i < 200; ++i) {
    const XFieldElement a = random_xfe(rng), b = random_xfe(rng);
    // Two factors of degree 2 give degree at most 4, hence five coefficients.
    BFieldElement prod[5] = {};
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) prod[j + k] += a.coefficients[j] * b.coefficients[k];
    // Both steps write only below index 3, so one pass leaves degree at most 2. A lone prod[4] = 1
    // becomes +1 in prod[2] and -1 in prod[1], which is x^2 - x.
    for (int d = 4; d >= 3; --d) {  // x^d = x^(d-2) - x^(d-3)
      prod[d - 2] += prod[d];
      prod[d - 3] -= prod[d];
      prod[d] = BFieldElement();
    }
    EXPECT_EQ(a * b, XFieldElement(prod[0], prod[1], prod[2]));
  }
}

// The mixed operators skip the zero coefficients of (b, 0, 0); they must still give what the full
// operators give on the lift.
TEST(XFieldElement, MixedArithmeticAgreesWithTheLift) {
  std::mt19937_64 rng(12);
  for (int i = 0; i < 50; ++i) {
    const XFieldElement a = random_xfe(rng);
    const BFieldElement b = sample_bfield_element(rng);
    const XFieldElement lifted(b);
    EXPECT_EQ(a + b, a + lifted);
    EXPECT_EQ(b + a, lifted + a);
    EXPECT_EQ(a - b, a - lifted);
    // The one mixed sum that changes the higher coefficients too: the result is (b - a0, -a1,
    // -a2).
    EXPECT_EQ(b - a, lifted - a);
    EXPECT_EQ(a * b, a * lifted);
    EXPECT_EQ(b * a, lifted * a);
  }
}

TEST(XFieldElement, Inverse) {
  std::mt19937_64 rng(5);
  // The fixed cases put zeros in different coefficients, where terms of the determinant vanish.
  // For (0, 0, 1) the cofactors are 1, -1, -1 and the determinant is 1, so the inverse is 1 - x -
  // x^2.
  std::vector<XFieldElement> cases = {XFieldElement::one(), xfe(12345, 0, 0), xfe(3, 7, 0),
                                      xfe(0, 0, 1), xfe(kP - 1, kP - 1, kP - 1)};
  for (int i = 0; i < 200; ++i) cases.push_back(random_xfe(rng));
  for (const XFieldElement& x : cases) {
    SCOPED_TRACE(x.debug_string());
    EXPECT_EQ(x * x.inverse(), XFieldElement::one());
  }
  // The inverse of a lift is a lift: with a1 = a2 = 0 the cofactors are (a0^2, 0, 0) and the
  // determinant is a0^3, which leaves 1 / a0.
  EXPECT_EQ(xfe(12345, 0, 0).inverse(), XFieldElement(BFieldElement(12345).inverse()));
  EXPECT_THAT([] { (void)XFieldElement::zero().inverse(); },
              ThrowsMessage<Panic>("Cannot invert the zero element in the extension field."));
}

TEST(XFieldElement, BatchInversion) {
  // An empty list has nothing to invert and must not panic.
  EXPECT_TRUE(batch_inversion(XFieldElements{}).empty());
  std::mt19937_64 rng(9);
  XFieldElements xs;
  for (int i = 0; i < 50; ++i) xs.push_back(random_xfe(rng));
  // The function takes its vector by value, so passing xs copies it and the originals remain for
  // the comparison below.
  const XFieldElements inverses = batch_inversion(xs);
  for (size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(inverses[i], xs[i].inverse());
  // A single zero in the middle of otherwise invertible elements must fail the whole call.
  xs[17] = XFieldElement::zero();
  EXPECT_THAT([&] { (void)batch_inversion(xs); },
              ThrowsMessage<Panic>("Cannot do batch inversion on zero"));
}

TEST(XFieldElement, ModPow) {
  std::mt19937_64 rng(13);
  const XFieldElement x = random_xfe(rng);
  EXPECT_EQ(x.mod_pow_u64(0), XFieldElement::one());
  EXPECT_EQ(x.mod_pow_u64(1), x);
  // The exponent 4 has only its third bit set, so the result is the base after two squarings.
  EXPECT_EQ(x.mod_pow_u64(4), x * x * x * x);
  // The multiplicative group has order p^3 - 1; (p - 1) divides it, so x^((p^3-1)/(p-1)) is
  // the norm, a base-field element: x^(p^2 + p + 1) has zero c1 and c2.
  const XFieldElement norm = x.mod_pow_u64(kP).mod_pow_u64(kP) * x.mod_pow_u64(kP) * x;
  // The exponent p^2 + p + 1 does not fit in 64 bits, so the norm is assembled from p-th powers.
  EXPECT_TRUE(norm.coefficients[1].is_zero() && norm.coefficients[2].is_zero());
}

// Two generators with the same seed yield the same words, so b replays the draws that a made.
// Swapping two draws in the sampler would change which coefficient gets which value.
TEST(XFieldElement, SampleDrawsCoefficientsInOrder) {
  std::mt19937_64 a(21), b(21);
  const XFieldElement x = sample_xfield_element(a);
  EXPECT_EQ(x.coefficients[0], sample_bfield_element(b));
  EXPECT_EQ(x.coefficients[1], sample_bfield_element(b));
  EXPECT_EQ(x.coefficients[2], sample_bfield_element(b));
}

TEST(XFieldElement, DebugText) {
  EXPECT_EQ(XFieldElement::one().debug_string(),
            "XFieldElement { coefficients: [BFieldElement(1), BFieldElement(0), "
            "BFieldElement(0)] }");
  // In pretty style each nested value moves to its own line, four spaces deeper, with a trailing
  // comma even after a single item.
  EXPECT_EQ(XFieldElement::one().debug_string({.pretty = true}),
            "XFieldElement {\n"
            "    coefficients: [\n"
            "        BFieldElement(\n"
            "            1,\n"
            "        ),\n"
            "        BFieldElement(\n"
            "            0,\n"
            "        ),\n"
            "        BFieldElement(\n"
            "            0,\n"
            "        ),\n"
            "    ],\n"
            "}");
}

TEST(XFieldElement, DebugTextOfListsAndOptionals) {
  const std::string one =
      "XFieldElement { coefficients: [BFieldElement(1), BFieldElement(0), "
      "BFieldElement(0)] }";
  const std::string x =
      "XFieldElement { coefficients: [BFieldElement(18446744069414584320), "
      "BFieldElement(2), BFieldElement(0)] }";
  // p is 2^64 - 2^32 + 1, so kP - 1 prints as 18446744069414584320.
  const XFieldElements list = {XFieldElement::one(), xfe(kP - 1, 2, 0)};
  EXPECT_EQ(debug_string(XFieldElements{}), "[]");
  EXPECT_EQ(debug_string(list), "[" + one + ", " + x + "]");
  EXPECT_EQ(debug_string(std::optional<XFieldElement>()), "None");
  EXPECT_EQ(debug_string(std::optional(XFieldElement::one())), "Some(" + one + ")");

  // Pretty: each element, and the optional's content, on lines of their own, one level deeper.
  const std::string one_nested =
      "XFieldElement {\n"
      "        coefficients: [\n"
      "            BFieldElement(\n"
      "                1,\n"
      "            ),\n"
      "            BFieldElement(\n"
      "                0,\n"
      "            ),\n"
      "            BFieldElement(\n"
      "                0,\n"
      "            ),\n"
      "        ],\n"
      "    }";
  // one_nested has no indent on its first line because the expected text around it supplies those
  // four spaces.
  EXPECT_EQ(
      debug_string(XFieldElements{XFieldElement::one(), XFieldElement::one()}, {.pretty = true}),
      "[\n    " + one_nested + ",\n    " + one_nested + ",\n]");
  EXPECT_EQ(debug_string(std::optional(XFieldElement::one()), {.pretty = true}),
            "Some(\n    " + one_nested + ",\n)");
  // With no content to break up, None and the empty list keep their one-line form in pretty style.
  EXPECT_EQ(debug_string(std::optional<XFieldElement>(), {.pretty = true}), "None");
  EXPECT_EQ(debug_string(XFieldElements{}, {.pretty = true}), "[]");
}

}  // namespace
}  // namespace lumera::math
