/*
 * Checks the ring arithmetic and the byte samplers against slow computations that share little
 * with the fast paths. The transform is compared with direct Horner evaluation, the entry-wise
 * product with a schoolbook product, and both samplers with wide-integer arithmetic on the same
 * bytes. Hand-computed values sit beside random inputs drawn from fixed generator seeds, so a
 * failing run repeats with the same data. The last two tests pin the debug text down to its
 * whitespace.
 */
#include "lumera/math/lattice/cyclotomic_ring_element.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lumera::math::lattice {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
constexpr uint64_t kP = BFieldElement::kP;
// With order 128, psi^64 is -1, so the odd powers of psi are exactly the 64 roots of X^64 + 1.
constexpr uint64_t kPsi = 2198989700608;

CyclotomicRingElement random_element(std::mt19937_64& rng) {
  CyclotomicRingElement e;
  for (BFieldElement& c : e.coefficients) c = sample_bfield_element(rng);
  return e;
}

// Takes its argument by value because the transform overwrites its input; callers keep the
// coefficient form for the slow path.
CyclotomicRingElement transformed(CyclotomicRingElement e) {
  coset_ntt_noswap_64(e.coefficients);
  return e;
}

// Sends bit b to bit 5 - b, so 1 becomes 32 and 6 (000110) becomes 24 (011000). Meant for k below
// 64, as higher bits are dropped.
unsigned reverse6(unsigned k) {
  unsigned r = 0;
  for (int bit = 0; bit < 6; ++bit)
    if (k & (1u << bit)) r |= 1u << (5 - bit);
  return r;
}

// The slow transform: Horner evaluation of f at psi^(2 * bitrev6(k) + 1), with psi derived
// from the field's primitive 128th root.
CyclotomicRingElement evaluate_on_roots(const CyclotomicRingElement& f) {
  // 5 is coprime to 128, so the fifth power still has order 128. The root exists because p - 1 =
  // 2^32 * (2^32 - 1) is a multiple of 128.
  const BFieldElement psi = primitive_root_of_unity(128)->mod_pow_u64(5);
  CyclotomicRingElement out;
  for (unsigned k = 0; k < kRingDegree; ++k) {
    // Bit reversal permutes 0..63, so the exponents run through each odd number from 1 to 127
    // once. For k = 1 the exponent is 2 * 32 + 1 = 65.
    const BFieldElement x = psi.mod_pow_u64(2 * reverse6(k) + 1);
    BFieldElement acc;
    // The test reads i before the decrement, so the body sees 63 down to 0 and the unsigned index
    // never wraps inside it. The accumulator must start at zero.
    for (std::size_t i = kRingDegree; i-- > 0;) acc = acc * x + f.coefficients[i];
    out.coefficients[k] = acc;
  }
  return out;
}

// Schoolbook product modulo X^64 + 1: X^64 wraps around to -1.
CyclotomicRingElement negacyclic_product(const CyclotomicRingElement& a,
                                         const CyclotomicRingElement& b) {
  CyclotomicRingElement out;
  for (std::size_t i = 0; i < kRingDegree; ++i) {
    for (std::size_t j = 0; j < kRingDegree; ++j) {
      const BFieldElement t = a.coefficients[i] * b.coefficients[j];
      if (i + j < kRingDegree) {
        out.coefficients[i + j] += t;
      } else {
        // For i = 40 and j = 30 the term has degree 70 and is subtracted at index 6. The largest
        // sum is 126, so one wrap is enough.
        out.coefficients[i + j - kRingDegree] -= t;
      }
    }
  }
  return out;
}

TEST(CosetNtt64, KnownValues) {
  // Ties the literal to the root the slow transform derives; the other expectations on kPsi below
  // rest on this equality.
  EXPECT_EQ(primitive_root_of_unity(128)->mod_pow_u64(5), BFieldElement(kPsi));

  CyclotomicRingElement one;
  one.coefficients[0] = BFieldElement::one();
  // The constant polynomial 1 has the value 1 at every root, whatever the output order, so this
  // isolates scaling errors.
  const CyclotomicRingElement ones = transformed(one);
  for (const BFieldElement& v : ones.coefficients) EXPECT_EQ(v, BFieldElement::one());

  CyclotomicRingElement x;
  x.coefficients[1] = BFieldElement::one();
  // The polynomial X evaluates to the root itself, which makes the output a direct listing of the
  // evaluation points and exposes any change of their order.
  const CyclotomicRingElement at_roots = transformed(x);
  EXPECT_EQ(at_roots.coefficients[0].value(), kPsi);
  // Slot 1 holds psi^65 = psi^64 * psi = -psi, which is p - 2198989700608.
  EXPECT_EQ(at_roots.coefficients[1].value(), 18446741870424883713ull);
  EXPECT_EQ(at_roots, evaluate_on_roots(x));
}

TEST(CosetNtt64, MatchesEvaluationAtTheRootsOfXPow64PlusOne) {
  std::mt19937_64 rng(64);
  // Case 0 stays the zero polynomial. Case 2 puts the largest canonical value p - 1 in all
  // coefficients, which stresses the reductions inside the butterflies.
  std::vector<CyclotomicRingElement> cases(3);
  cases[1].coefficients[63] = BFieldElement(kP - 1);  // -X^63
  for (BFieldElement& c : cases[2].coefficients) c = BFieldElement(kP - 1);
  for (int i = 0; i < 20; ++i) cases.push_back(random_element(rng));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    EXPECT_EQ(transformed(cases[i]), evaluate_on_roots(cases[i]));
  }
}

TEST(CosetNtt64, EntryWiseProductIsTheTransformOfTheNegacyclicProduct) {
  std::mt19937_64 rng(128);
  std::vector<uint8_t> bytes(kShortSampleBytes);
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(testing::Message() << "round " << i);
    const CyclotomicRingElement a = random_element(rng);
    CyclotomicRingElement b = random_element(rng);
    if (i % 2 == 1) {  // the shape the KEM multiplies: uniform times short
      // Only the low 8 bits of each 64-bit draw are kept; the rest are discarded by the cast.
      for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(rng());
      b = CyclotomicRingElement::sample_short(std::span<const uint8_t, kShortSampleBytes>(bytes));
    }
    // The left side multiplies entry by entry after transforming, the right side multiplies as
    // polynomials first. Equality needs both the evaluation points to be roots of X^64 + 1 and the
    // two operands to share one output order.
    EXPECT_EQ(transformed(a) * transformed(b), transformed(negacyclic_product(a, b)));
    // The transform is linear, so addition may happen before or after it.
    EXPECT_EQ(transformed(a) + transformed(b), transformed(a + b));
  }
}

// The lanes formula with signed integers, popcounts by bit loops.
BFieldElement short_coefficient_oracle(const uint8_t* word) {
  auto bits = [](uint8_t b) {
    int n = 0;
    for (int k = 0; k < 8; ++k) n += (b >> k) & 1;
    return n;
  };
  // The sum can be negative, which is why it is kept signed until the last line. Its size stays
  // below 2^52, far from any overflow.
  __int128 v = 0;
  for (int k = 0; k < 4; ++k) {
    v += static_cast<__int128>(bits(word[k]) - bits(word[k + 4])) << (48 - 16 * k);
  }
  const __int128 p = kP;
  // The C++ remainder takes the sign of the dividend, so -1 % p is -1; adding p and reducing again
  // gives p - 1, and leaves non-negative values unchanged.
  return BFieldElement(static_cast<uint64_t>(((v % p) + p) % p));
}

TEST(CyclotomicRingElement, SampleShort) {
  struct Case {
    std::array<uint8_t, 8> word;
    uint64_t coefficient;
  };
  // Byte b_k adds to lane k and byte b_(k+4) subtracts from it, with lane 0 at bit 48 and lane 3
  // at bit 0. So 0x80 in the last byte has popcount 1 and yields -1, stored as p - 1; the position
  // of a bit within its byte does not matter.
  const Case kCases[] = {
      {{0xFF, 0, 0, 0, 0, 0, 0, 0}, 8ull << 48},
      {{0, 0, 0, 0, 0xFF, 0, 0, 0}, kP - (8ull << 48)},
      {{0, 0, 0, 0x01, 0, 0, 0, 0}, 1},
      {{0, 0, 0, 0, 0, 0, 0, 0x80}, kP - 1},
      // The lanes stay apart: 8 * 2^48 - 8 * 2^32, not a small number.
      {{0xFF, 0, 0, 0, 0, 0xFF, 0, 0}, (8ull << 48) - (8ull << 32)},
      // Equal popcounts in lanes 0..2, 8 - 4 in lane 3.
      {{0x0F, 0x03, 0x01, 0xFF, 0xF0, 0x30, 0x10, 0x0F}, 4},
  };
  // First, inner and last coefficient. Position 37 fills bytes 296..303, and the check that the
  // other 63 coefficients are zero catches a wrong stride or a read across word borders.
  for (const std::size_t position : {std::size_t{0}, std::size_t{37}, kRingDegree - 1}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << "position " << position << " value " << c.coefficient);
      std::vector<uint8_t> bytes(kShortSampleBytes, 0);
      std::copy(c.word.begin(), c.word.end(), bytes.begin() + 8 * position);
      const CyclotomicRingElement e =
          CyclotomicRingElement::sample_short(std::span<const uint8_t, kShortSampleBytes>(bytes));
      for (std::size_t i = 0; i < kRingDegree; ++i) {
        EXPECT_EQ(e.coefficients[i].value(), i == position ? c.coefficient : 0) << "i=" << i;
      }
    }
  }

  // Both fills cancel in all lanes, 0 - 0 and 8 - 8, so distinct inputs share the zero element.
  for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
    const std::vector<uint8_t> bytes(kShortSampleBytes, fill);
    EXPECT_EQ(
        CyclotomicRingElement::sample_short(std::span<const uint8_t, kShortSampleBytes>(bytes)),
        CyclotomicRingElement{});
  }

  std::mt19937_64 rng(512);
  std::vector<uint8_t> bytes(kShortSampleBytes);
  for (int round = 0; round < 20; ++round) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    const CyclotomicRingElement e =
        CyclotomicRingElement::sample_short(std::span<const uint8_t, kShortSampleBytes>(bytes));
    for (std::size_t i = 0; i < kRingDegree; ++i) {
      ASSERT_EQ(e.coefficients[i], short_coefficient_oracle(bytes.data() + 8 * i))
          << "round " << round << " i=" << i;
    }
  }
}

TEST(CyclotomicRingElement, SampleUniform) {
  struct Case {
    std::array<uint8_t, 9> chunk;
    uint64_t coefficient;
  };
  // Reduction uses 2^64 = 2^32 - 1 modulo p. The all-ones chunk is 2^72 - 1, hence 256 * (2^32 -
  // 1) - 1 = 1099511627519. The rows for p and p + 1 demand the canonical representative, and the
  // last row fixes the byte order.
  const Case kCases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1099511627519ull},
      {{0, 0, 0, 0, 0, 0, 0, 0, 5}, 5},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0}, 0xFFFF'FFFFull},  // 2^64 mod p
      {{0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}, 0},   // p
      {{0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}, 1},
      {{0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, 255 * 0xFFFF'FFFFull},
      {{0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0x0102'0304'0506'0708ull},
  };
  for (const std::size_t position : {std::size_t{0}, std::size_t{21}, kRingDegree - 1}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << "position " << position << " value " << c.coefficient);
      std::vector<uint8_t> bytes(kUniformSampleBytes, 0);
      std::copy(c.chunk.begin(), c.chunk.end(), bytes.begin() + 9 * position);
      const CyclotomicRingElement e = CyclotomicRingElement::sample_uniform(
          std::span<const uint8_t, kUniformSampleBytes>(bytes));
      for (std::size_t i = 0; i < kRingDegree; ++i) {
        EXPECT_EQ(e.coefficients[i].value(), i == position ? c.coefficient : 0) << "i=" << i;
      }
    }
  }

  std::mt19937_64 rng(576);
  std::vector<uint8_t> bytes(kUniformSampleBytes);
  for (int round = 0; round < 20; ++round) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    const CyclotomicRingElement e =
        CyclotomicRingElement::sample_uniform(std::span<const uint8_t, kUniformSampleBytes>(bytes));
    for (std::size_t i = 0; i < kRingDegree; ++i) {
      // A chunk has 72 bits, so a 64-bit accumulator would lose its leading byte.
      unsigned __int128 v = 0;
      for (int k = 0; k < 9; ++k) v = (v << 8) | bytes[9 * i + k];
      ASSERT_EQ(e.coefficients[i].value(), static_cast<uint64_t>(v % kP))
          << "round " << round << " i=" << i;
    }
  }
}

TEST(CyclotomicRingElement, DebugForms) {
  CyclotomicRingElement e;
  e.coefficients[0] = BFieldElement(255);
  e.coefficients[63] = BFieldElement(kP - 1);

  std::string compact = "CyclotomicRingElement { coefficients: [BFieldElement(255)";
  // Entries 1..62 are the zeros between the two values set above.
  for (int i = 1; i < 63; ++i) compact += ", BFieldElement(0)";
  compact += ", BFieldElement(18446744069414584320)] }";
  EXPECT_EQ(e.debug_string(), compact);

  const std::string pretty = e.debug_string({.pretty = true});
  EXPECT_THAT(pretty, StartsWith("CyclotomicRingElement {\n"
                                 "    coefficients: [\n"
                                 "        BFieldElement(\n"
                                 "            255,\n"
                                 "        ),\n"
                                 "        BFieldElement(\n"
                                 "            0,\n"
                                 "        ),\n"));
  EXPECT_THAT(pretty, testing::EndsWith("        BFieldElement(\n"
                                        "            18446744069414584320,\n"
                                        "        ),\n"
                                        "    ],\n"
                                        "}"));
  // Two opening lines, three lines for each of the 64 entries and the line closing the list make
  // 195 newlines; the final brace has none after it.
  EXPECT_EQ(std::count(pretty.begin(), pretty.end(), '\n'), 2 + 3 * 64 + 1);

  // The radix reaches the nested field elements. Compact hex has no prefix, while the pretty form
  // below writes 0x.
  EXPECT_THAT(e.debug_string({.radix = IntRadix::kLowerHex}),
              StartsWith("CyclotomicRingElement { coefficients: [BFieldElement(ff), "));
  EXPECT_THAT(e.debug_string({.pretty = true, .radix = IntRadix::kUpperHex}),
              HasSubstr("        BFieldElement(\n            0xFF,\n        ),\n"));
}

TEST(CyclotomicRingElement, DebugFormOfAList) {
  std::vector<CyclotomicRingElement> elements(2);
  elements[1].coefficients[0] = BFieldElement(3);
  EXPECT_EQ(debug_string(std::span<const CyclotomicRingElement>{}), "[]");

  // The vector converts to a span, so this calls the free function for lists and not the member.
  const std::string compact = debug_string(elements);
  EXPECT_THAT(compact, StartsWith("[CyclotomicRingElement { coefficients: [BFieldElement(0), "));
  EXPECT_THAT(compact, HasSubstr("BFieldElement(0)] }, CyclotomicRingElement { coefficients: "
                                 "[BFieldElement(3), "));
  EXPECT_THAT(compact, testing::EndsWith("BFieldElement(0)] }]"));

  // Nesting in a list shifts each inner line by one further level of four spaces and adds a comma
  // after each closing brace.
  const std::string pretty = debug_string(elements, {.pretty = true});
  EXPECT_THAT(pretty, StartsWith("[\n"
                                 "    CyclotomicRingElement {\n"
                                 "        coefficients: [\n"
                                 "            BFieldElement(\n"
                                 "                0,\n"
                                 "            ),\n"));
  EXPECT_THAT(pretty, testing::EndsWith("            ),\n"
                                        "        ],\n"
                                        "    },\n"
                                        "]"));
}

}  // namespace
}  // namespace lumera::math::lattice
