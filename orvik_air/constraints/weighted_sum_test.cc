#include "orvik_air/constraints/weighted_sum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace orvik_air::constraints {
namespace {

constexpr uint64_t kP = BFieldElement::kP;

// The sum with a reduction after every product and addition.
struct Term {
  XFieldElement weight;
  bool extension;  // the value is `x`, else `b`
  XFieldElement x;
  BFieldElement b;
};

XFieldElement reduced_each_step(const std::vector<Term>& terms) {
  XFieldElement sum = XFieldElement::zero();
  for (const Term& t : terms) sum += t.extension ? t.weight * t.x : t.weight * t.b;
  return sum;
}

XFieldElement lazily_reduced(const std::vector<Term>& terms) {
  WeightedSum sum;
  for (const Term& t : terms) t.extension ? sum.add(t.weight, t.x) : sum.add(t.weight, t.b);
  return sum.value();
}

TEST(WeightedSum, EqualsTheSumReducedAtEveryStep) {
  // Stored words drawn from the whole range or from its top, where the wide sums carry most.
  const auto word = [](std::mt19937_64& rng, bool top) {
    return BFieldElement::from_raw(top ? kP - 1 - rng() % 4 : rng() % kP);
  };
  struct Case {
    const char* name;
    int terms;
    bool top;       // words near p - 1
    int extension;  // every n-th value is an extension-field value (0: none)
  };
  const Case kCases[] = {
      {"no term", 0, false, 0},
      {"one base value", 1, false, 0},
      {"one extension value", 1, false, 1},
      {"random words, mixed", 600, false, 3},
      {"top words, base values", 4000, true, 0},
      {"top words, extension values", 4000, true, 1},
      {"top words, mixed", 4000, true, 2},
  };
  std::mt19937_64 rng(71);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Term> terms;
    for (int k = 0; k < c.terms; ++k) {
      const auto xfe = [&] {
        return XFieldElement(word(rng, c.top), word(rng, c.top), word(rng, c.top));
      };
      terms.push_back({xfe(), c.extension != 0 && k % c.extension == 0, xfe(), word(rng, c.top)});
    }
    EXPECT_EQ(lazily_reduced(terms), reduced_each_step(terms));
  }
}

TEST(WeightedSum, ValuesThatCancelGiveCanonicalZero) {
  const XFieldElement w(BFieldElement::from_raw(kP - 1), BFieldElement(5), BFieldElement(kP - 7));
  WeightedSum sum;
  for (int k = 0; k < 1000; ++k) {
    sum.add(w, BFieldElement::from_raw(kP - 1));
    sum.add(w, -BFieldElement::from_raw(kP - 1));
  }
  const XFieldElement v = sum.value();
  EXPECT_TRUE(v.is_zero());
  for (const BFieldElement c : v.coefficients) EXPECT_EQ(c.raw(), 0u);
}

TEST(WideSum, ReducesEveryHighPartAtTheEdges) {
  using u128 = unsigned __int128;
  constexpr uint64_t kMax = ~uint64_t{0};
  constexpr uint64_t kR2 = BFieldElement::kR2;  // = 2^128 mod p
  // (hi, lo, carries): high parts at and below 2^64 with no, one and the most carries, where
  // hi + carries * (2^32 - 1) crosses 2^64, p or neither.
  struct Case {
    uint64_t hi, lo, carries;
  };
  const Case kCases[] = {
      {0, 0, 0},
      {kMax, kMax, 0},
      {kP - 1, kMax, 0},
      {kP, 0, 0},
      {kMax, 1, 1},
      {kMax - 0xFFFF'FFFE, 5, 1},
      {kP - 0xFFFF'FFFF, kMax, 1},
      {kMax, kMax, 0xFFFF'FFFF},
      {0, kMax, 0xFFFF'FFFF},
      {kP, kP, 0xFFFF'FFFE},
      {12345, 678, 4000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "hi=" << c.hi << " lo=" << c.lo << " carries=" << c.carries);
    const internal::WideSum sum{(u128{c.hi} << 64) | c.lo, c.carries};
    // carries * 2^128 + wide mod p, then times 2^-64 as the Montgomery reduction of a word does.
    const u128 wide_mod_p = ((u128{c.hi} << 64) | c.lo) % kP;
    const auto v = static_cast<uint64_t>((u128{c.carries} * kR2 + wide_mod_p) % kP);
    EXPECT_EQ(sum.reduce().raw(), BFieldElement::montyred(v));
  }
}

// Words from the whole range, from its top (where the wide sums carry most) or from the small
// end, where zero stands for p as the negated factor of a subtracted term.
BFieldElement any_word(std::mt19937_64& rng, int kind) {
  switch (kind) {
    case 0: return BFieldElement::from_raw(rng() % kP);
    case 1: return BFieldElement::from_raw(kP - 1 - rng() % 4);
    default: return BFieldElement::from_raw(rng() % 2);
  }
}

XFieldElement any_xfe(std::mt19937_64& rng, int kind) {
  return {any_word(rng, kind), any_word(rng, kind), any_word(rng, kind)};
}

// linear_combination of the case's terms b x, and sum_of_products of the terms b a over base
// values a.
TEST(LinearCombinationAndSumOfProducts, EqualTheSumsReducedAtEveryStep) {
  struct Case {
    const char* name;
    int plus, minus;
    bool constant;
  };
  const Case kCases[] = {
      {"no term", 0, 0, false},      {"a constant alone", 0, 0, true},
      {"one term", 1, 0, false},     {"one subtracted term", 0, 1, true},
      {"a few of each", 3, 2, true}, {"many terms", 300, 200, true},
  };
  std::mt19937_64 rng(72);
  for (const Case& c : kCases) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(testing::Message() << c.name << ", words of kind " << kind);
      std::vector<BFieldElement> a, b;
      std::vector<XFieldElement> x;
      for (int k = 0; k < c.plus + c.minus; ++k) {
        a.push_back(any_word(rng, kind));
        b.push_back(any_word(rng, kind));
        x.push_back(any_xfe(rng, kind));
      }
      const BFieldElement constant = c.constant ? any_word(rng, kind) : BFieldElement::zero();
      XFieldElement expected = XFieldElement(constant);
      BFieldElement expected_base = constant;
      std::vector<ScaledTerm> plus, minus;
      std::vector<ProductTerm> plus_base, minus_base;
      for (int k = 0; k < c.plus + c.minus; ++k) {
        if (k < c.plus) {
          expected += x[k] * b[k];
          expected_base += b[k] * a[k];
          plus.push_back({b[k], x[k]});
          plus_base.push_back({b[k], a[k]});
        } else {
          expected -= x[k] * b[k];
          expected_base -= b[k] * a[k];
          minus.push_back({b[k], x[k]});
          minus_base.push_back({b[k], a[k]});
        }
      }
      EXPECT_EQ(linear_combination(std::span<const ScaledTerm>(plus),
                                   std::span<const ScaledTerm>(minus), constant),
                expected);
      EXPECT_EQ(sum_of_products(std::span<const ProductTerm>(plus_base),
                                std::span<const ProductTerm>(minus_base), constant),
                expected_base);
    }
  }
}

TEST(LinearCombinationAndSumOfProducts, TakeListsWrittenInPlace) {
  const BFieldElement two(2), three(3), top = BFieldElement::from_raw(kP - 1);
  const XFieldElement x(BFieldElement(5), BFieldElement(7), top), y(top, top, top);
  EXPECT_EQ(linear_combination({{two, x}, {top, y}}, {{three, y}}), x * two + y * top - y * three);
  EXPECT_EQ(linear_combination({}, {{BFieldElement::zero(), x}, {two, y}}, three),
            XFieldElement(three) - y * two);
  EXPECT_EQ(sum_of_products({{two, top}, {top, top}}, {{three, two}}),
            two * top + top * top - three * two);
  EXPECT_EQ(sum_of_products({}, {{BFieldElement::zero(), top}, {two, three}}, top),
            top - two * three);
}

TEST(ExtensionProduct, IsTheOperatorsProduct) {
  std::mt19937_64 rng(73);
  for (int trial = 0; trial < 300; ++trial) {
    const int kind = trial % 3;
    const XFieldElement a = any_xfe(rng, kind), b = any_xfe(rng, (trial / 3) % 3);
    SCOPED_TRACE(testing::Message() << a << " * " << b);
    const XFieldElement product = extension_product(a, b);
    EXPECT_EQ(product, a * b);
    for (const BFieldElement c : product.coefficients) EXPECT_LT(c.raw(), kP);
  }
}

}  // namespace
}  // namespace orvik_air::constraints
