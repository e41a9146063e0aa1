/*
 * Checks the field arithmetic, inversion, roots of unity, sampling and the text, binary and JSON
 * forms. Expected values come from tables of edge cases around 0 and p, and from plain 128-bit `%`
 * arithmetic on random inputs. The generators have fixed seeds, so a failing input comes up again
 * on the next run. Table loops add a trace naming the row, since the assertion line is the same
 * for all rows.
 */
#include "lumera/math/b_field_element.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <random>

#include "lumera/panic.h"

namespace lumera::math {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;
constexpr uint64_t kP = BFieldElement::kP;
using u128 = unsigned __int128;

// A word source that hands out scripted words and counts them.
struct ScriptedWords {
  std::deque<uint64_t> words;
  int drawn = 0;
  // The script must hold at least as many words as the code under test draws, because front() on
  // an empty deque is undefined.
  uint64_t operator()() {
    ++drawn;
    const uint64_t w = words.front();
    words.pop_front();
    return w;
  }
};

TEST(BFieldElement, StoredForm) {
  EXPECT_EQ(BFieldElement::zero().raw(), 0u);
  EXPECT_EQ(BFieldElement::one().raw(), 0xFFFFFFFFu);
  // The constructor has to reach the same word by reducing 1 * kR2 that one() takes from a
  // constant.
  EXPECT_EQ(BFieldElement(1).raw(), 0xFFFFFFFFu);
  // The stored word 1 is 2^-64 mod p.
  const BFieldElement two_pow_64 = BFieldElement(1ull << 32).square();
  EXPECT_EQ(BFieldElement::from_raw(1) * two_pow_64, BFieldElement::one());
}

// The constructor accepts words at or above p. The largest, 2^64 - 1, equals p + 2^32 - 2 and so
// becomes 4294967294.
TEST(BFieldElement, ConstructionReducesModP) {
  struct Case {
    uint64_t in, canonical;
  };
  const Case kCases[] = {{0, 0},  {1, 1},      {kP - 1, kP - 1},
                         {kP, 0}, {kP + 5, 5}, {~0ull, 4294967294ull}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "in=" << c.in);
    EXPECT_EQ(BFieldElement(c.in).value(), c.canonical);
  }
}

// INT32_MIN has no positive counterpart in 32 bits, so it checks that the negation is done in 64
// bits: p - 2^31 = 0xFFFFFFFE80000001.
TEST(BFieldElement, FromI32) {
  struct Case {
    int32_t in;
    uint64_t canonical;
  };
  const Case kCases[] = {
      {0, 0}, {1, 1}, {-1, kP - 1}, {INT32_MIN, 0xFFFFFFFE80000001ull}, {INT32_MAX, 0x7FFFFFFFull}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "in=" << c.in);
    EXPECT_EQ(BFieldElement::from_i32(c.in).value(), c.canonical);
  }
}

TEST(BFieldElement, ReductionMatchesWideModulo) {
  // REDC(x) * 2^64 = x (mod p), checked as REDC(x) = x * 2^-64 mod p with 128-bit `%`.
  const u128 r_inv = BFieldElement::from_raw(1).value();
  // The factor 2^-64 is itself read through montyred, so this reference leans on StoredForm, which
  // checks separately that the stored word 1 times 2^64 is one.
  const auto reference = [&](u128 x) {
    const u128 xm = x % kP;
    // (xm * r_inv) may exceed 128 bits only if both exceed 2^64; both are < p.
    return static_cast<uint64_t>((xm * r_inv) % kP);
  };
  std::vector<u128> inputs = {0,
                              1,
                              kP - 1,
                              kP,
                              ~0ull,
                              u128{kP - 1} * (kP - 1),
                              (u128{kP - 1} << 64),
                              (u128{0xFFFFFFFF} << 64) | 0xFFFFFFFF};
  // The high word stays below p because montyred adds p at most once; that single correction gives
  // a result in [0, p) only for such inputs.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 2000; ++i) {
    const u128 hi = rng() % kP;  // REDC's input is a product of two words below p
    inputs.push_back((hi << 64) | rng());
  }
  for (u128 x : inputs) {
    SCOPED_TRACE(testing::Message()
                 << "hi=" << static_cast<uint64_t>(x >> 64) << " lo=" << static_cast<uint64_t>(x));
    EXPECT_EQ(BFieldElement::montyred(x), reference(x));
  }
}

TEST(BFieldElement, ArithmeticAtTheEdges) {
  struct Case {
    uint64_t a, b, sum, difference, product;
  };
  // The rows reach both sides of the carry and borrow corrections. With b = 0, operator+ computes
  // a - p, which wraps, and adds p back to return a. With a = 0 and b = 1 the subtraction borrows
  // and gives p - 1. Since p - 1 stands for -1, its square is 1.
  const Case kCases[] = {
      {kP - 1, 1, 0, kP - 2, kP - 1},
      {kP - 1, kP - 1, kP - 2, 0, 1},
      {0, 1, 1, kP - 1, 0},
      {1ull << 32, 1ull << 32, 1ull << 33, 0, (1ull << 32) - 1},  // 2^64 = 2^32 - 1
      {12345, 0, 12345, 12345, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " b=" << c.b);
    const BFieldElement a(c.a), b(c.b);
    EXPECT_EQ((a + b).value(), c.sum);
    EXPECT_EQ((a - b).value(), c.difference);
    EXPECT_EQ((a * b).value(), c.product);
    // The row with a = 0 matters here: negating zero must give the word 0 and not p, as is_zero()
    // and operator== compare stored words directly.
    EXPECT_EQ((-a + a), BFieldElement::zero());
  }
  std::mt19937_64 rng(7);
  for (int i = 0; i < 1000; ++i) {
    const uint64_t x = rng() % kP, y = rng() % kP;
    const BFieldElement a(x), b(y);
    EXPECT_EQ((a + b).value(), static_cast<uint64_t>((u128{x} + y) % kP));
    // Adding p before subtracting y keeps the unsigned reference from wrapping when x < y.
    EXPECT_EQ((a - b).value(), static_cast<uint64_t>((u128{x} + kP - y) % kP));
    EXPECT_EQ((a * b).value(), static_cast<uint64_t>((u128{x} * y) % kP));
  }
}

TEST(BFieldElement, Inverse) {
  EXPECT_EQ(BFieldElement::one().inverse(), BFieldElement::one());
  EXPECT_EQ(BFieldElement(kP - 1).inverse(), BFieldElement(kP - 1));
  std::mt19937_64 rng(1);
  for (int i = 0; i < 500; ++i) {
    // The remainder lies in [0, p - 2], so adding 1 covers the nonzero elements and never yields
    // zero, which would panic.
    const BFieldElement x(rng() % (kP - 1) + 1);
    EXPECT_EQ(x * x.inverse(), BFieldElement::one()) << x.value();
  }
  // The matcher needs a callable it can run and catch from, hence the lambda; the cast drops the
  // [[nodiscard]] result.
  EXPECT_THAT(
      [] { (void)BFieldElement::zero().inverse(); },
      ThrowsMessage<Panic>(HasSubstr("Attempted to find the multiplicative inverse of zero.")));
  EXPECT_EQ(BFieldElement::zero().inverse_or_zero(), BFieldElement::zero());
  EXPECT_EQ(BFieldElement(3).inverse_or_zero(), BFieldElement(3).inverse());
}

TEST(BFieldElement, BatchInversion) {
  EXPECT_TRUE(batch_inversion(BFieldElements{}).empty());
  EXPECT_EQ(batch_inversion({BFieldElement(5)}), BFieldElements{BFieldElement(5).inverse()});
  BFieldElements xs;
  std::mt19937_64 rng(3);
  for (int i = 0; i < 100; ++i) xs.emplace_back(rng() % (kP - 1) + 1);
  const BFieldElements inverses = batch_inversion(xs);
  // Must be fatal, since the loop below indexes inverses by the size of xs.
  ASSERT_EQ(inverses.size(), xs.size());
  for (size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(inverses[i], xs[i].inverse());
  // A zero must be found at the first, a middle and the last position. Each round starts from a
  // fresh copy of xs, so it holds exactly one zero.
  for (size_t zero_at : {size_t{0}, size_t{50}, size_t{99}}) {
    BFieldElements with_zero = xs;
    with_zero[zero_at] = BFieldElement::zero();
    EXPECT_THAT([&] { (void)batch_inversion(with_zero); },
                ThrowsMessage<Panic>("Cannot do batch inversion on zero"));
  }
}

TEST(BFieldElement, PrimitiveRootsOfUnity) {
  struct Case {
    uint64_t n;
    std::optional<uint64_t> root;
  };
  // The refusals have two causes: 2^33 is a power of two above the largest supported order, while
  // 3, 6, 2^32 + 1 and 2^64 - 1 are not powers of two. The value for n = 4 can be checked by hand:
  // it is 2^48, and its square 2^96 is -1 mod p.
  const Case kCases[] = {
      {0, 1},
      {1, 1},
      {2, kP - 1},
      {3, std::nullopt},
      {4, 0x0001000000000000},
      {6, std::nullopt},
      {8, 0xFFFFFFFEFF000001},
      {16, 0xEFFFFFFF00000001},
      {32, 0x00003FFFFFFFC000},
      {64, 0x0000008000000000},
      {256, 0xBF79143CE60CA966},
      {1ull << 16, 0x54DF9630BF79450E},
      {1ull << 32, 0x185629DCDA58878C},
      {1ull << 33, std::nullopt},
      {(1ull << 32) + 1, std::nullopt},
      {~0ull, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n);
    const auto root = primitive_root_of_unity(c.n);
    // Stops the test on a mismatch, so the dereference of c.root below is reached only when both
    // sides hold a value.
    ASSERT_EQ(root.has_value(), c.root.has_value());
    if (root) {
      EXPECT_EQ(root->value(), *c.root);
    }
  }
  for (int k = 1; k <= 32; ++k) {
    SCOPED_TRACE(testing::Message() << "k=" << k);
    const BFieldElement root = *primitive_root_of_unity(1ull << k);
    // Raising the root to half its order must give -1. One more squaring then gives 1, so the
    // order is exactly 2^k and not a smaller power. For k = 1 no squaring happens and the root
    // itself is p - 1.
    EXPECT_EQ(root.square_n(k - 1), BFieldElement(kP - 1));
  }
}

TEST(BFieldElement, SampleConsumesOneOrTwoWords) {
  {
    // lo of (2^64 - 1) * p is 2^64 - p = 0xFFFFFFFF: not above the threshold, one word.
    ScriptedWords words{{~0ull, 123}};
    // The spare word 123 lets an unwanted second draw show up in the count instead of reading an
    // empty deque.
    EXPECT_EQ(sample_bfield_element(words).value(), kP - 1);
    EXPECT_EQ(words.drawn, 1);
  }
  {
    // Word 1: lo = p > 0xFFFFFFFF draws a second word; hi2 of (2^64-1)*p is p - 1, and
    // lo + hi2 = 2p - 1 overflows, so hi (0) is raised to 1.
    ScriptedWords words{{1, ~0ull}};
    EXPECT_EQ(sample_bfield_element(words).value(), 1u);
    EXPECT_EQ(words.drawn, 2);
  }
  {
    ScriptedWords words{{1, 0}};
    // The first word again leaves lo = p and forces a second draw, but hi2 = 0 adds no carry, so
    // the result stays 0 although two words are used.
    EXPECT_EQ(sample_bfield_element(words).value(), 0u);
    EXPECT_EQ(words.drawn, 2);
  }
  {
    ScriptedWords words{{0}};
    // Here lo = 0 is below the threshold, so the single scripted word is enough.
    EXPECT_EQ(sample_bfield_element(words).value(), 0u);
    EXPECT_EQ(words.drawn, 1);
  }
}

TEST(BFieldElement, DisplayText) {
  struct Case {
    uint64_t v;
    const char* text;
  };
  // Pairs of neighbours pin both switches of format: 256 is plain and 257 padded, p - 257 is
  // written in full and p - 256 as a negative. 10^19 already has 20 digits and gets no padding.
  const Case kCases[] = {
      {0, "0"},
      {256, "256"},
      {257, "00000000000000000257"},
      {kP - 257, "18446744069414584064"},
      {kP - 256, "-256"},
      {kP - 1, "-1"},
      {10000000000000000000ull, "10000000000000000000"},
      {1ull << 32, "00000000004294967296"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BFieldElement(c.v).to_string(), c.text);
    EXPECT_EQ(fmt::format("{}", BFieldElement(c.v)), c.text);
    EXPECT_EQ(fmt::format("{:>30}", BFieldElement(c.v)), c.text);  // options have no effect
  }
  EXPECT_EQ(BFieldElement::from_i32(-1).to_string(), "-1");
}

TEST(BFieldElement, DebugText) {
  const BFieldElement e(255);
  EXPECT_EQ(e.debug_string(), "BFieldElement(255)");
  // Compact hex carries no prefix; "0x" appears only in the pretty shape below.
  EXPECT_EQ(e.debug_string({.radix = IntRadix::kLowerHex}), "BFieldElement(ff)");
  EXPECT_EQ(e.debug_string({.radix = IntRadix::kUpperHex}), "BFieldElement(FF)");
  EXPECT_EQ(e.debug_string({.pretty = true}), "BFieldElement(\n    255,\n)");
  EXPECT_EQ(e.debug_string({.pretty = true, .radix = IntRadix::kLowerHex}),
            "BFieldElement(\n    0xff,\n)");
  // Debug text has no negative form: the same element prints as "-1" through to_string().
  EXPECT_EQ(BFieldElement(kP - 1).debug_string(), "BFieldElement(18446744069414584320)");
}

TEST(BFieldElement, BinaryAndJsonForms) {
  BinaryWriter w;
  BFieldElement(kP - 1).encode_binary(w);
  // p - 1 is 0xFFFFFFFF00000000, so little-endian order puts the four zero bytes first. The bytes
  // hold the canonical value, not the Montgomery word.
  EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

  const std::vector<uint8_t> all_ones(8, 0xFF);
  BinaryReader r(all_ones);
  EXPECT_EQ(BFieldElement::decode_binary(r)->value(), 4294967294u);
  // The first decode used up all 8 bytes, so a second one on the same reader has to report the end
  // of input.
  EXPECT_EQ(BFieldElement::decode_binary(r).error(), unexpected_end());

  EXPECT_EQ(BFieldElement(kP - 1).to_json(), nlohmann::json(kP - 1));
  EXPECT_EQ(BFieldElement::from_json(nlohmann::json(kP))->value(), 0u);
  EXPECT_EQ(BFieldElement::from_json(nlohmann::json(~0ull))->value(), 4294967294u);
  // A negative number is refused rather than mapped to p - 1 as from_i32 would do, and a string is
  // refused even when it holds digits.
  EXPECT_FALSE(BFieldElement::from_json(nlohmann::json(-1)).has_value());
  EXPECT_FALSE(BFieldElement::from_json(nlohmann::json("5")).has_value());
  EXPECT_EQ(BFieldElement::from_json(nlohmann::json("5")).error(),
            "invalid type: string \"5\", expected u64");
}

}  // namespace
}  // namespace lumera::math
