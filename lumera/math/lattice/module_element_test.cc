/*
 * Checks module addition against sums worked out with plain integers, and the two debug text
 * shapes against literal fragments. The addition test plants two sums that wrap around the modulus
 * in otherwise random inputs, then repeats the same addition under several pool sizes. The debug
 * test sets a single nonzero coefficient, so the text shows where one ring element ends and the
 * next begins.
 */
#include "lumera/math/lattice/module_element.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "lumera/pool.h"

namespace lumera::math::lattice {
namespace {

using Vector = ModuleElement<kModuleRank>;
constexpr uint64_t kP = BFieldElement::kP;

Vector random_vector(std::mt19937_64& rng) {
  Vector v;
  for (CyclotomicRingElement& e : v.elements)
    for (BFieldElement& c : e.coefficients) c = sample_bfield_element(rng);
  return v;
}

TEST(ModuleElement, AdditionIsCoefficientWiseForAnyThreadCount) {
  std::mt19937_64 rng(4);
  Vector a = random_vector(rng), b = random_vector(rng);
  // Sums that wrap around p.
  a.elements[3].coefficients[63] = BFieldElement(kP - 1);
  // (p - 1) + (p - 1) = 2p - 2, which reduces to p - 2, in the last slot of the last element.
  b.elements[3].coefficients[63] = BFieldElement(kP - 1);
  a.elements[0].coefficients[0] = BFieldElement(kP - 5);
  // (p - 5) + 5 is exactly p, so the sum must come out as 0 and not as an unreduced p.
  b.elements[0].coefficients[0] = BFieldElement(5);

  // The reference avoids the field's own addition: it adds in 128 bits, so a carry out of 64 bits
  // is not lost before the modulo.
  Vector expected;
  for (std::size_t k = 0; k < kModuleRank; ++k)
    for (std::size_t i = 0; i < kRingDegree; ++i)
      expected.elements[k].coefficients[i] = BFieldElement(static_cast<uint64_t>(
          (static_cast<unsigned __int128>(a.elements[k].coefficients[i].value()) +
           b.elements[k].coefficients[i].value()) %
          kP));
  // These two asserts confirm that the planted wraps reached the reference before it judges the
  // sum.
  ASSERT_EQ(expected.elements[3].coefficients[63].value(), kP - 2);
  ASSERT_TRUE(expected.elements[0].coefficients[0].is_zero());

  // The sum has four tasks, so these pool sizes range from one thread for all to one thread per
  // ring element.
  for (const std::size_t threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    EXPECT_EQ(with_pool_threads(threads, [&] { return a + b; }), expected);
  }
}

TEST(ModuleElement, DebugForms) {
  Vector v;
  v.elements[1].coefficients[0] = BFieldElement(7);
  const std::string compact = v.debug_string();
  EXPECT_THAT(compact, testing::StartsWith(
                           "ModuleElement { elements: [CyclotomicRingElement { coefficients: "
                           "[BFieldElement(0), "));
  // The fragment spans the border between elements 0 and 1: the last zero of one, then the 7 that
  // opens the next.
  EXPECT_THAT(compact, testing::HasSubstr("BFieldElement(0)] }, CyclotomicRingElement { "
                                          "coefficients: [BFieldElement(7), BFieldElement(0), "));
  EXPECT_THAT(compact, testing::EndsWith("BFieldElement(0)] }] }"));

  const std::string pretty = v.debug_string({.pretty = true});
  // Each nesting level indents by four spaces, which puts the number itself at twenty.
  EXPECT_THAT(pretty, testing::StartsWith("ModuleElement {\n"
                                          "    elements: [\n"
                                          "        CyclotomicRingElement {\n"
                                          "            coefficients: [\n"
                                          "                BFieldElement(\n"
                                          "                    0,\n"
                                          "                ),\n"));
  EXPECT_THAT(pretty, testing::HasSubstr("                ),\n"
                                         "            ],\n"
                                         "        },\n"
                                         "        CyclotomicRingElement {\n"
                                         "            coefficients: [\n"
                                         "                BFieldElement(\n"
                                         "                    7,\n"
                                         "                ),\n"));
  // Nested entries end in a comma, but the outermost brace has neither a comma nor a newline after
  // it.
  EXPECT_THAT(pretty, testing::EndsWith("                ),\n"
                                        "            ],\n"
                                        "        },\n"
                                        "    ],\n"
                                        "}"));
}

}  // namespace
}  // namespace lumera::math::lattice
