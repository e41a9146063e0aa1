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

}  // namespace
}  // namespace orvik_air::constraints
