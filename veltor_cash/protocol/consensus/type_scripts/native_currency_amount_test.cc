/*
 * Pins down amount conversion with tables of exact expected values: text to units, units to text,
 * field-element limbs, pushes and binary bytes. The expectations are literals or multiples of the
 * coin, except in the read-back test, which checks display and parsing against one another on
 * random amounts. Many rows sit at the edges where behaviour changes, such as half a unit, six
 * tenths of a display step, and the limit of 42 million coins. The tests share constants and a
 * decimal reader but no mutable state.
 */
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "orvik_isa/parser/parser.h"

namespace veltor_cash::protocol::consensus::type_scripts {
namespace {

using lumera::math::BFieldElement;
using orvik_isa::instruction::AnInstruction;
using orvik_isa::instruction::LabelledInstruction;

// A signed decimal text as a 128-bit value, for the expectations.
__int128 units(std::string_view decimal) {
  const bool negative = decimal.starts_with('-');
  if (negative) decimal.remove_prefix(1);
  // C++ has no 128-bit integer literals, hence the text. The magnitude is built before the sign is
  // applied, so results reach from -(2^127 - 1) to 2^127 - 1. The caller must pass digits after an
  // optional sign.
  __int128 v = 0;
  for (char c : decimal) v = v * 10 + (c - '0');
  return negative ? -v : v;
}

constexpr __int128 kCoin = NativeCurrencyAmount::kUnitsPerCoin;
constexpr __int128 kMax = NativeCurrencyAmount::kMaxUnits;
constexpr __int128 kMinI128 = std::numeric_limits<__int128>::min();
constexpr __int128 kMaxI128 = std::numeric_limits<__int128>::max();

TEST(NativeCurrencyAmount, Constants) {
  EXPECT_EQ(kCoin, units("4000000000000000000000000000000"));
  EXPECT_EQ(kMax, units("168000000000000000000000000000000000000"));
  EXPECT_LT(kMax, kMaxI128);
  EXPECT_TRUE(NativeCurrencyAmount::coins(-3).units == -3 * kCoin);
  // Proves at compile time that the bound itself is accepted; the next check goes one coin past
  // it, where LUMERA_CHECK throws at run time.
  static_assert(NativeCurrencyAmount::coins(42'000'000).units == kMax);
  EXPECT_THROW((void)NativeCurrencyAmount::coins(42'000'001), lumera::Panic);
}

TEST(NativeCurrencyAmount, CoinsFromStr) {
  constexpr const char* kRegex = "invalid amount: unmatched regex";
  constexpr const char* kTooLarge = "amount of Veltor coins too large";
  constexpr const char* kTooSmall = "amount of Veltor coins too small";
  // Fifty nines scale to about 4 * 10^80 units, some 268 bits, so these rows reach the range error
  // without a conversion to 128 bits.
  const std::string kFiftyNines(50, '9');
  struct Case {
    std::string text;
    __int128 units;
    const char* error;  // nullptr: accepted with `units`
  };
  // The rows near 42 million coins show that rounding precedes the range check: 0.4 unit above the
  // limit rounds back to it and passes, 0.5 unit rounds to the limit plus one and is refused. The
  // row with an embedded NUL passes its length explicitly; as a plain C string it would end at "1"
  // and be accepted.
  const Case kCases[] = {
      // Zero in every spelling.
      {"", 0, nullptr},
      {".", 0, nullptr},
      {"-", 0, nullptr},
      {"-.", 0, nullptr},
      {"-0", 0, nullptr},
      {"000.000", 0, nullptr},
      {"-0." + std::string(2000, '0'), 0, nullptr},
      // Whole and fractional coins.
      {"1", kCoin, nullptr},
      {"1.", kCoin, nullptr},
      {"1.0", kCoin, nullptr},
      {"0001", kCoin, nullptr},
      {".5", kCoin / 2, nullptr},
      {"-1.5", -3 * kCoin / 2, nullptr},
      {"0.000000000000000000000000000001", 4, nullptr},  // 30 decimals: exact
      // Rounding to the unit, half away from zero.
      {"0.00000000000000000000000000000025", 1, nullptr},      // exactly 1 unit
      {"0.000000000000000000000000000000125", 1, nullptr},     // 0.5 unit
      {"-0.000000000000000000000000000000125", -1, nullptr},   // -0.5 unit
      {"0.0000000000000000000000000000001", 0, nullptr},       // 0.4 unit
      {"0.000000000000000000000000000000124999", 0, nullptr},  // just below half
      {"0.000000000000000000000000000000375", 2, nullptr},     // 1.5 units
      {"0." + std::string(2000, '0') + "1", 0, nullptr},
      // The range, checked after rounding.
      {"42000000", kMax, nullptr},
      {"-42000000", -kMax, nullptr},
      {"42000000.0000000000000000000000000000001", kMax, nullptr},    // + 0.4 unit
      {"-42000000.0000000000000000000000000000001", -kMax, nullptr},  // - 0.4 unit
      {"42000000.000000000000000000000000000000125", 0, kTooLarge},   // + 0.5 unit
      {"-42000000.000000000000000000000000000000125", 0, kTooSmall},  // - 0.5 unit
      {"42000000.000000000000000000000000000001", 0, kTooLarge},      // + 4 units
      {"-42000000.000000000000000000000000000001", 0, kTooSmall},
      {"42000001", 0, kTooLarge},
      {kFiftyNines, 0, kTooLarge},
      {"-" + kFiftyNines, 0, kTooSmall},
      {kFiftyNines + "." + kFiftyNines, 0, kTooLarge},
      // Texts outside the pattern.
      {"+1", 0, kRegex},
      {" 1", 0, kRegex},
      {"1 ", 0, kRegex},
      {"\t1", 0, kRegex},
      {"1\n", 0, kRegex},
      {"1e5", 0, kRegex},
      {"1,5", 0, kRegex},
      {"1.2.3", 0, kRegex},
      {"..", 0, kRegex},
      {"--1", 0, kRegex},
      {"1-", 0, kRegex},
      {"-.-", 0, kRegex},
      {"0x10", 0, kRegex},
      {"abc", 0, kRegex},
      {"\xd9\xa1", 0, kRegex},      // ARABIC-INDIC DIGIT ONE
      {"\xef\xbc\x91", 0, kRegex},  // FULLWIDTH DIGIT ONE
      {std::string("1\0", 2), 0, kRegex},
      {"-" + kFiftyNines + "x", 0, kRegex},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text=\"" << c.text.substr(0, 60) << "\"");
    const auto amount = NativeCurrencyAmount::coins_from_str(c.text);
    if (c.error == nullptr) {
      ASSERT_TRUE(amount.has_value()) << amount.error();
      EXPECT_TRUE(amount->units == c.units) << amount->display_n_decimals(30);
    } else {
      ASSERT_FALSE(amount.has_value());
      EXPECT_EQ(amount.error(), c.error);
    }
  }
}

TEST(NativeCurrencyAmount, Display) {
  struct Case {
    __int128 units;
    const char* text;
  };
  // With eight decimals one display step is 4 * 10^22 units, and rounding up starts at 0.6 of it,
  // 2.4 * 10^22, so the rows at 2 * 10^22 and one unit below 2.4 * 10^22 stay at zero. 2^127 - 1
  // units are 42535295.865117307... coins, where the ninth decimal 7 raises the last 0 to 1; the
  // minimum, one unit larger in magnitude, prints the same digits.
  const Case kCases[] = {
      {0, "0.00000000"},
      {kCoin, "1.00000000"},
      {6 * kCoin / 4, "1.50000000"},
      {units("4000000000000000000000"), "0.00000000"},   // 10^-9 coins
      {units("20000000000000000000000"), "0.00000000"},  // 5 * 10^-9: a ninth digit 5 rounds down
      {units("23999999999999999999999"), "0.00000000"},  // just below 6 * 10^-9
      {units("24000000000000000000000"), "0.00000001"},  // 6 * 10^-9
      {units("3999999980000000000000000000000"), "0.99999999"},  // 0.999999995 coins
      {units("3999999984000000000000000000000"), "1.00000000"},  // 0.999999996: carries over
      {units("39999999984000000000000000000000"), "10.00000000"},
      {-1, "-0.00000000"},
      {-6 * kCoin / 4, "-1.50000000"},
      {kMax, "42000000.00000000"},
      {-kMax, "-42000000.00000000"},
      {kMaxI128, "42535295.86511731"},
      {kMinI128, "-42535295.86511731"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NativeCurrencyAmount{c.units}.to_string(), c.text);
    EXPECT_EQ(NativeCurrencyAmount{c.units}.display_n_decimals(8), c.text);
  }
  // One unit is a quarter of 10^-30 coins, so the 31st decimal is 2 and rounds down.
  EXPECT_EQ(NativeCurrencyAmount{1}.display_n_decimals(30), "0.000000000000000000000000000000");
  // 0.75 coin has no printed decimals to take the carry, so it raises the integer part from 0 to
  // 1, with no point after it.
  EXPECT_EQ(NativeCurrencyAmount{3 * kCoin / 4}.display_n_decimals(0), "1");
}

// Amounts of whole 10^-8 coins survive display and reading back.
TEST(NativeCurrencyAmount, DisplayReadsBack) {
  std::mt19937_64 rng(20261226);
  // 4.2 * 10^15 steps of 10^-8 coin are exactly 42 million coins, so the drawn amounts stay within
  // what coins_from_str accepts.
  std::uniform_int_distribution<int64_t> hundred_millionths(-4'200'000'000'000'000,
                                                            4'200'000'000'000'000);
  // 4 * 10^22 units, an exact quotient. Multiples of it need no more than eight decimals, so
  // to_string rounds nothing away; other amounts would not read back.
  constexpr __int128 kStep = kCoin / 100'000'000;
  for (int i = 0; i < 2000; ++i) {
    const NativeCurrencyAmount amount{hundred_millionths(rng) * kStep};
    SCOPED_TRACE(amount.to_string());
    const auto back = NativeCurrencyAmount::coins_from_str(amount.to_string());
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_TRUE(*back == amount);
  }
}

TEST(NativeCurrencyAmount, FieldElementEncoding) {
  using Limbs = std::vector<BFieldElement>;
  constexpr uint64_t kAllOnes = 4294967295;
  struct Case {
    __int128 units;
    Limbs limbs;
  };
  // A coin is 4 * 10^30 = 2^32 * 5^30, which is why its lowest limb is 0. The minimum has just the
  // top bit set, so its last limb is 2^31.
  const Case kCases[] = {
      {kCoin, Limbs{BFieldElement(0), BFieldElement(433305513), BFieldElement(2092069697),
                    BFieldElement(50)}},
      {-1, Limbs(4, BFieldElement(kAllOnes))},
      {0, Limbs(4, BFieldElement(0))},
      {kMinI128,
       Limbs{BFieldElement(0), BFieldElement(0), BFieldElement(0), BFieldElement(2147483648)}},
  };
  static_assert(lumera::math::static_length<NativeCurrencyAmount>() == 4);
  for (const Case& c : kCases) {
    SCOPED_TRACE(NativeCurrencyAmount{c.units}.to_string());
    EXPECT_EQ(lumera::math::encode(NativeCurrencyAmount{c.units}), c.limbs);
    const auto decoded = lumera::math::decode<NativeCurrencyAmount>(c.limbs);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->units == c.units);
  }
  // Exactly four elements, each below 2^32.
  const Limbs kNotAmounts[] = {
      Limbs(3, BFieldElement(0)),
      Limbs(5, BFieldElement(0)),
      Limbs{BFieldElement(0), BFieldElement(0), BFieldElement(kAllOnes + 1), BFieldElement(0)},
  };
  // Lengths three and five bracket the accepted four, and kAllOnes + 1 is 2^32, the smallest limb
  // value that must be refused.
  for (const Limbs& limbs : kNotAmounts) {
    EXPECT_FALSE(lumera::math::decode<NativeCurrencyAmount>(limbs).has_value());
  }
}

TEST(NativeCurrencyAmount, PushToStack) {
  const auto push = [](uint64_t v) -> LabelledInstruction {
    return AnInstruction<std::string>::push(BFieldElement(v));
  };
  struct Case {
    __int128 units;
    std::vector<LabelledInstruction> pushes;
  };
  // The maximum is a multiple of 2^32, so both signs end in push 0. Negating inverts the bits and
  // adds one: the carry runs through the zero limb, so 2845860480 becomes 2^32 - 2845860480 =
  // 1449106816, while the limbs above are merely inverted, as 1005364797 to 3289602498.
  const Case kCases[] = {
      {kMax, {push(2120458113), push(1005364797), push(2845860480), push(0)}},
      {-kMax, {push(2174509182), push(3289602498), push(1449106816), push(0)}},
      {kCoin, {push(50), push(2092069697), push(433305513), push(0)}},
      {-1, {push(4294967295), push(4294967295), push(4294967295), push(4294967295)}},
  };
  for (const Case& c : kCases) {
    const NativeCurrencyAmount amount{c.units};
    SCOPED_TRACE(amount.to_string());
    const auto pushes = amount.push_to_stack();
    EXPECT_EQ(pushes, c.pushes);
    // The text form parses back to the same instructions.
    std::string text;
    for (const auto& p : pushes) text += p.to_string() + " ";
    EXPECT_EQ(orvik_isa::parser::parse_or_panic(text), pushes);
  }
}

TEST(NativeCurrencyAmount, BinaryForm) {
  lumera::BinaryWriter w;
  NativeCurrencyAmount{kCoin}.encode_binary(w);
  NativeCurrencyAmount{-1}.encode_binary(w);
  ASSERT_EQ(w.bytes().size(), 32u);
  // 4 * 10^30 = 0x32_7CB2_7341_19D3_B7A9_0000_0000, little-endian.
  const std::vector<uint8_t> kCoinBytes = {0,    0,    0,    0,    0xa9, 0xb7, 0xd3, 0x19,
                                           0x41, 0x73, 0xb2, 0x7c, 0x32, 0,    0,    0};
  EXPECT_EQ(std::vector<uint8_t>(w.bytes().begin(), w.bytes().begin() + 16), kCoinBytes);
  EXPECT_EQ(std::vector<uint8_t>(w.bytes().begin() + 16, w.bytes().end()),
            std::vector<uint8_t>(16, 0xff));
  // One reader takes the amounts in the order they were written; the third read finds no bytes
  // left.
  lumera::BinaryReader r(w.bytes());
  EXPECT_TRUE(NativeCurrencyAmount::decode_binary(r).value() == NativeCurrencyAmount{kCoin});
  EXPECT_TRUE(NativeCurrencyAmount::decode_binary(r).value() == NativeCurrencyAmount{-1});
  EXPECT_EQ(NativeCurrencyAmount::decode_binary(r).error(), lumera::unexpected_end());
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::type_scripts
