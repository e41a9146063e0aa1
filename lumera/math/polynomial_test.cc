/*
 * Tests the polynomial type over the base field and its extension: degrees, positionwise
 * arithmetic, evaluation, products, long division, borrowed views and debug text. Many comparisons
 * use the stored coefficient list instead of the mathematical value, because how many trailing
 * zeros an operation keeps is part of what is pinned down. Products are compared with a direct
 * double sum, at each SIMD level the CPU offers, and division is checked by multiplying back.
 * Random operands come from generators with fixed seeds, so failures repeat.
 */
#include "lumera/math/polynomial.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "lumera/math/internal/test_polynomials.h"
#include "lumera/panic.h"
#include "lumera/simd/simd.h"

namespace lumera::math {
namespace {

using testing::ThrowsMessage;
// The base field's modulus; in the tables below kP - 1 stands for minus one and kP - 2 for minus
// two.
constexpr uint64_t kP = BFieldElement::kP;
using BPoly = Polynomial<BFieldElement>;
using XPoly = Polynomial<XFieldElement>;
using testing_support::random_element;
using testing_support::random_poly;
using testing_support::stored;

std::vector<BFieldElement> bfes(std::initializer_list<uint64_t> values) {
  std::vector<BFieldElement> out;
  for (uint64_t v : values) out.emplace_back(v);
  return out;
}
// Keeps zeros at the end of the list, so a test can give a polynomial more stored entries than its
// degree needs.
BPoly bpoly(std::initializer_list<uint64_t> values) { return BPoly(bfes(values)); }

// The product by its definition, for either field.
template <typename F>
std::vector<F> reference_product(const Polynomial<F>& a, const Polynomial<F>& b) {
  // A zero operand has degree -1; with two of them the size below would be -1, which converts to a
  // huge unsigned length.
  if (a.is_zero() || b.is_zero()) return {};
  std::vector<F> out(static_cast<std::size_t>(a.degree() + b.degree() + 1));
  for (int64_t i = 0; i <= a.degree(); ++i) {
    for (int64_t j = 0; j <= b.degree(); ++j)
      out[i + j] += a.coefficients()[i] * b.coefficients()[j];
  }
  return out;
}

TEST(Polynomial, DegreeAndLeadingCoefficient) {
  struct Case {
    std::vector<BFieldElement> c;
    int64_t degree;
  };
  // Zeros above the highest nonzero entry do not count: {5, 0, 0} has degree 0, and a list of
  // nothing but zeros has degree -1, like the empty one.
  const Case kCases[] = {{{}, -1},
                         {bfes({0, 0, 0}), -1},
                         {bfes({5, 0, 0}), 0},
                         {bfes({0, 0, 7}), 2},
                         {bfes({1, 0, kP - 1, 0}), 2}};
  for (const Case& c : kCases) {
    const BPoly p(c.c);
    SCOPED_TRACE(p.debug_string());
    EXPECT_EQ(p.degree(), c.degree);
    EXPECT_EQ(p.is_zero(), c.degree == -1);
    // A degree of -1 must not be used as an index; such a polynomial has no leading coefficient at
    // all.
    if (c.degree < 0) {
      EXPECT_FALSE(p.leading_coefficient().has_value());
    } else {
      EXPECT_EQ(p.leading_coefficient(), c.c[c.degree]);
    }
  }
}

TEST(Polynomial, PositionwiseOperationsKeepEveryStoredPosition) {
  // A sum or difference is as long as the longer operand, whichever side that is on, and the
  // missing entries of the shorter one count as zero.
  EXPECT_EQ(stored(bpoly({1, 2, 3}) + bpoly({4})), bfes({5, 2, 3}));
  EXPECT_EQ(stored(bpoly({4}) + bpoly({1, 2, 3})), bfes({5, 2, 3}));
  EXPECT_EQ(stored(bpoly({1}) - bpoly({1, 2})), bfes({0, kP - 2}));
  EXPECT_EQ(stored(bpoly({1, 2}) - bpoly({1})), bfes({0, 2}));
  // The leading terms cancel, yet both positions stay stored; nothing is trimmed.
  EXPECT_EQ(stored(bpoly({0, 1}) + bpoly({0, kP - 1})), bfes({0, 0}));
  // scale(s) multiplies coefficient i by s^i, so it substitutes s x for x instead of multiplying
  // the polynomial by s.
  EXPECT_EQ(stored(bpoly({1, 1, 1}).scale(BFieldElement(2))), bfes({1, 2, 4}));
  EXPECT_EQ(stored(bpoly({1, 1, 0, 0}).scale(BFieldElement(3))), bfes({1, 3, 0, 0}));
  EXPECT_EQ(stored(bpoly({1, 2, 0}).shift_coefficients(3)), bfes({0, 0, 0, 1, 2, 0}));
  EXPECT_EQ(stored(BPoly::x_to_the(0)), bfes({1}));
  EXPECT_EQ(stored(BPoly::x_to_the(3)), bfes({0, 0, 0, 1}));
  // Reversal starts at the degree: the zero above x^2 is dropped, while the two zeros below it are
  // kept and end up on top.
  EXPECT_EQ(stored(bpoly({0, 0, 1, 0}).reverse()), bfes({1, 0, 0}));
  EXPECT_TRUE(stored(BPoly().reverse()).empty());
  // Unlike the operations above, into_coefficients trims the zeros above the degree.
  EXPECT_EQ(bpoly({3, 0, 0}).into_coefficients(), bfes({3}));
  EXPECT_TRUE(bpoly({0, 0}).into_coefficients().empty());
}

TEST(Polynomial, EvaluateAndScaleAgreeAcrossFields) {
  std::mt19937_64 rng(5);
  const XFieldElement x = random_element<XFieldElement>(rng);
  EXPECT_EQ(XPoly().evaluate(x), XFieldElement::zero());
  EXPECT_EQ(XPoly(std::vector<XFieldElement>{x}).evaluate(random_element<XFieldElement>(rng)), x);

  const BPoly b = random_poly<BFieldElement>(40, rng);
  // Scaling by one leaves the values alone, but scaling by the extension field's one yields a
  // polynomial over that field, so both sides can be evaluated at x.
  const XPoly lifted = b.scale(BFieldElement::one()).scale(XFieldElement::one());
  const XPoly xp = random_poly<XFieldElement>(40, rng);
  const XFieldElement alpha = random_element<XFieldElement>(rng);
  const BFieldElement beta = random_element<BFieldElement>(rng);
  // Horner against the sum of c_i * x^i.
  XFieldElement direct{}, power = XFieldElement::one();
  for (const XFieldElement& c : xp.coefficients()) {
    direct += c * power;
    power *= x;
  }
  EXPECT_EQ(xp.evaluate(x), direct);
  // p(alpha * x) in all four field combinations.
  EXPECT_EQ(b.scale(alpha).evaluate(x), lifted.evaluate(alpha * x));
  // Scaling by a base field element stays in the base field, so the result is lifted afterwards to
  // be evaluated at x.
  EXPECT_EQ(b.scale(beta).scale(XFieldElement::one()).evaluate(x), lifted.evaluate(x * beta));
  EXPECT_EQ(xp.scale(alpha).evaluate(x), xp.evaluate(alpha * x));
  EXPECT_EQ(xp.scale(beta).evaluate(x), xp.evaluate(x * beta));
}

// Compares multiply with the double sum for degree pairs around its switch of method; a degree of
// -1 asks for a zero operand.
template <typename F>
void check_multiply_against_schoolbook() {
  std::mt19937_64 rng(17);
  struct Case {
    int64_t a, b;
  };
  // Around the switch at a degree sum of 256, below and above powers of two, zero operands.
  const Case kCases[] = {{128, 127}, {128, 128},  {0, 255},  {0, 256},  {255, 1},  {200, 311},
                         {511, 1},   {1000, 700}, {-1, 100}, {-1, 300}, {300, -1}, {-1, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "degrees " << c.a << " and " << c.b);
    const Polynomial<F> a = random_poly<F>(c.a, rng);
    const Polynomial<F> b = random_poly<F>(c.b, rng);
    const Polynomial<F> product = a.multiply(b);
    if (c.a < 0 || c.b < 0) {
      EXPECT_EQ(product.degree(), -1);
      // From a degree sum of 256 on, a zero product still stores its full length: degrees -1 and
      // 300 give 300 zeros. Below that, just the degree is checked.
      if (c.a + c.b >= 256) {
        EXPECT_EQ(product.coefficients().size(), static_cast<std::size_t>(c.a + c.b + 1));
      }
      continue;
    }
    EXPECT_EQ(stored(product), reference_product(a, b));
  }
  // Stored zeros above the degree are ignored, also beyond the transform length.
  std::vector<F> padded = stored(random_poly<F>(200, rng));
  // The product has degree 300 and so 301 coefficients, far fewer than the 1500 now stored in one
  // operand.
  padded.resize(1500);
  const Polynomial<F> a(padded);
  const Polynomial<F> b = random_poly<F>(100, rng);
  EXPECT_EQ(stored(a.multiply(b)), reference_product(a, b));
  EXPECT_EQ(stored(b.multiply(a)), reference_product(a, b));
}

TEST(Polynomial, MultiplyMatchesSchoolbookOnBothSidesOfTheSwitch) {
  for (const simd::Level level : simd::cpu_levels()) {
    SCOPED_TRACE(simd::name(level));
    // A named local, so that it lives until the end of the iteration; an unnamed temporary would
    // be destroyed before the checks run.
    const simd::ScopedLevel scope(level);
    check_multiply_against_schoolbook<BFieldElement>();
    check_multiply_against_schoolbook<XFieldElement>();
  }
  // The product operator is the schoolbook method at every size.
  std::mt19937_64 rng(3);
  // The degree sum of 599 lies above the switch, so multiply and the operator reach the same
  // product by different methods.
  const BPoly a = random_poly<BFieldElement>(300, rng), b = random_poly<BFieldElement>(299, rng);
  EXPECT_EQ(stored(a * b), stored(a.multiply(b)));
  // With a zero operand the operator returns an empty list, whereas multiply may return stored
  // zeros.
  EXPECT_TRUE(stored(a * BPoly(bfes({0, 0}))).empty());
}

// The vector row updates at every length up to two vectors and a tail, on coefficients whose
// words sit at the edges of the field, where every sum and product wraps or lands on p.
TEST(Polynomial, SchoolbookAtTheEdgesOfTheField) {
  const uint64_t kEdges[] = {kP - 1, 1, kP - 2, 0, (1ull << 32) - 1, 1ull << 32, 1ull << 63, 2};
  // Cycles through the eight words; the different offsets used below pair unlike edges at the same
  // position.
  const auto edge = [&](std::size_t i) { return BFieldElement::from_raw(kEdges[i % 8]); };
  for (const simd::Level level : simd::cpu_levels()) {
    SCOPED_TRACE(simd::name(level));
    const simd::ScopedLevel scope(level);
    for (std::size_t len = 1; len <= 19; ++len) {
      SCOPED_TRACE(testing::Message() << "length " << len);
      // The second operand is three entries longer, so the two lengths differ in each product.
      std::vector<BFieldElement> b(len), c(len + 3);
      std::vector<XFieldElement> x(len), y(len + 3);
      // One loop fills both operands; the check on i keeps it inside the shorter ones.
      for (std::size_t i = 0; i < len + 3; ++i) {
        c[i] = edge(i + 3);
        y[i] = XFieldElement(edge(i + 1), edge(i + 4), edge(i + 6));
        if (i < len) {
          b[i] = edge(i);
          x[i] = XFieldElement(edge(i), edge(i + 2), edge(i + 5));
        }
      }
      // Nonzero leading coefficients, so that the degrees are the lengths.
      b.back() = c.back() = BFieldElement::from_raw(kP - 1);
      x.back() = y.back() = XFieldElement(edge(0), edge(0), edge(0));
      const BPoly bp(b), cp(c);
      const XPoly xp(x), yp(y);
      EXPECT_EQ(stored(bp * cp), reference_product(bp, cp));
      // The degree sum is at most 18 + 21 = 39, far below the switch at 256.
      EXPECT_EQ(stored(xp.multiply(yp)), reference_product(xp, yp));
    }
  }
}

TEST(Polynomial, NaiveDivideKnownCases) {
  struct Case {
    std::vector<BFieldElement> dividend, divisor, quotient, remainder;
  };
  // Results are compared as stored. A dividend of lower degree is returned as the remainder with
  // an empty quotient. A constant divisor leaves an empty remainder, whereas the exact division by
  // x - 1 leaves {0}, one entry for a divisor of degree one.
  const Case kCases[] = {
      {bfes({1, 2}), bfes({0, 0, 3}), {}, bfes({1, 2})},
      {bfes({1, 2, 0, 0}),
       bfes({5}),
       bfes({BFieldElement(5).inverse().value(),
             (BFieldElement(2) * BFieldElement(5).inverse()).value()}),
       {}},
      // x^2 - 1 = (x + 1)(x - 1); x^2 + 1 = x * x + 1.
      {bfes({kP - 1, 0, 1}), bfes({kP - 1, 1}), bfes({1, 1}), bfes({0})},
      {bfes({1, 0, 1, 0}), bfes({0, 1, 0}), bfes({0, 1}), bfes({1})},
      {{}, bfes({1, 1}), {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(BPoly(c.dividend).debug_string() + " / " + BPoly(c.divisor).debug_string());
    const auto [q, r] = BPoly(c.dividend).naive_divide(BPoly(c.divisor));
    EXPECT_EQ(stored(q), c.quotient);
    EXPECT_EQ(stored(r), c.remainder);
  }
  // Zero must be recognised by its value: both the empty list and stored zeros are refused.
  for (const auto& zero : {BPoly(), bpoly({0, 0})}) {
    EXPECT_THAT(
        [&] {
          (void)bpoly({1, 2}).naive_divide(zero);
        },
        ThrowsMessage<Panic>("divisor should be non-zero"));
  }
}

// Checks f = q g + r with deg r < deg g, which together determine q and r uniquely. The degrees
// cover dividends shorter than, equal to and much longer than the divisor.
template <typename F>
void check_division_identity() {
  std::mt19937_64 rng(23);
  for (int64_t df : {0, 1, 5, 40, 300}) {
    for (int64_t dg : {0, 1, 3, 40, 299}) {
      SCOPED_TRACE(testing::Message() << "deg f=" << df << " deg g=" << dg);
      const Polynomial<F> f = random_poly<F>(df, rng);
      const Polynomial<F> g = random_poly<F>(dg, rng);
      const auto [q, r] = f.naive_divide(g);
      // Holds for constant divisors too: their remainder is zero, of degree -1, which is below 0.
      EXPECT_LT(r.degree(), g.degree());
      const Polynomial<F> back = q.multiply(g) + r;
      // The sum may store zeros above its degree, so it is trimmed before the comparison. The copy
      // is there because into_coefficients consumes its object.
      EXPECT_EQ(stored(Polynomial<F>(std::move(Polynomial<F>(back)).into_coefficients())),
                stored(f));
    }
  }
}

TEST(Polynomial, NaiveDivideSatisfiesTheDivisionIdentity) {
  check_division_identity<BFieldElement>();
  check_division_identity<XFieldElement>();
}

TEST(Polynomial, ViewsCopyOnFirstChange) {
  // Must outlive the views made from it, since they read its storage. The final zero shows that a
  // view keeps the whole list although its degree is 2.
  const std::vector<BFieldElement> list = bfes({1, 2, 3, 0});
  const BPoly view = BPoly::from_view(list);
  EXPECT_TRUE(view.is_view());
  // Equal data pointers show that nothing was copied; equal contents alone would not.
  EXPECT_EQ(view.coefficients().data(), list.data());
  EXPECT_EQ(view.degree(), 2);

  // A copy of a view is another view of the same list.
  BPoly copy = view;
  EXPECT_TRUE(copy.is_view());
  EXPECT_EQ(copy.coefficients().data(), list.data());

  // Writing copies first; the viewed list and other views are untouched.
  copy.mutable_coefficients()[0] = BFieldElement(9);
  EXPECT_FALSE(copy.is_view());
  EXPECT_NE(copy.coefficients().data(), list.data());
  EXPECT_EQ(stored(copy), bfes({9, 2, 3, 0}));
  EXPECT_EQ(list, bfes({1, 2, 3, 0}));
  EXPECT_EQ(stored(view), bfes({1, 2, 3, 0}));

  // Operations that consume or compute return owned lists and leave the view's list alone.
  EXPECT_FALSE((view + bpoly({1})).is_view());
  // BPoly(view) is a temporary second view, so the consuming call takes that one and leaves view
  // usable for the next lines.
  EXPECT_EQ(stored(BPoly(view).shift_coefficients(1)), bfes({0, 1, 2, 3, 0}));
  EXPECT_EQ(BPoly(view).into_coefficients(), bfes({1, 2, 3}));
  // The fourth entry is 0 - 0 and stays stored, so the result is as long as the viewed list.
  EXPECT_EQ(stored(bpoly({5}) - BPoly(view)), bfes({4, kP - 2, kP - 3, 0}));
  EXPECT_FALSE(view.scale(BFieldElement(2)).is_view());
  EXPECT_EQ(list, bfes({1, 2, 3, 0}));

  // Copying an owned polynomial copies its list.
  const BPoly owned = bpoly({4, 5});
  BPoly owned_copy = owned;
  // Writes to the copy; were the storage shared, the 4 in the original would change as well.
  owned_copy.mutable_coefficients()[0] = BFieldElement(6);
  EXPECT_EQ(stored(owned), bfes({4, 5}));
}

// Pins the debug text exactly, including stored zeros, the nesting of extension field elements and
// the list form.
TEST(Polynomial, DebugText) {
  EXPECT_EQ(bpoly({1, 0}).debug_string(),
            "Polynomial { coefficients: [BFieldElement(1), BFieldElement(0)] }");
  EXPECT_EQ(BPoly().debug_string(), "Polynomial { coefficients: [] }");
  const XPoly x(std::vector<XFieldElement>{XFieldElement::one()});
  EXPECT_EQ(x.debug_string(),
            "Polynomial { coefficients: [XFieldElement { coefficients: [BFieldElement(1), "
            "BFieldElement(0), BFieldElement(0)] }] }");
  const XPoly list[] = {x, XPoly()};
  // The doubled braces are fmt's escape for literal ones; the first pair of braces takes the text
  // of x.
  EXPECT_EQ(debug_string(std::span<const XPoly>(list)),
            fmt::format("[{}, Polynomial {{ coefficients: [] }}]", x.debug_string()));
  // In the pretty form each level indents by four spaces and each element ends with a comma, but
  // an empty coefficient list stays on one line.
  EXPECT_EQ(debug_string(std::span<const XPoly>(list), {.pretty = true}),
            "[\n"
            "    Polynomial {\n"
            "        coefficients: [\n"
            "            XFieldElement {\n"
            "                coefficients: [\n"
            "                    BFieldElement(\n"
            "                        1,\n"
            "                    ),\n"
            "                    BFieldElement(\n"
            "                        0,\n"
            "                    ),\n"
            "                    BFieldElement(\n"
            "                        0,\n"
            "                    ),\n"
            "                ],\n"
            "            },\n"
            "        ],\n"
            "    },\n"
            "    Polynomial {\n"
            "        coefficients: [],\n"
            "    },\n"
            "]");
}

}  // namespace
}  // namespace lumera::math
