/*
 * Checks the text form, both encodings and the clock reading of a timestamp.
 */
#include "veltor_cash/protocol/proof_abstractions/timestamp.h"

#include <gtest/gtest.h>

#include <chrono>

namespace veltor_cash::protocol::proof_abstractions::timestamp {
namespace {

using lumera::math::BFieldElement;

TEST(Timestamp, DisplaysTheDecimalMilliseconds) {
  const struct {
    uint64_t millis;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {1'700'000'000'123, "1700000000123"},
               {BFieldElement::kP - 1, "18446744069414584320"}};
  // The last case is the largest canonical element, above the signed 64-bit range, so it also
  // shows that the value prints as unsigned.
  for (const auto& c : cases) {
    const Timestamp t{BFieldElement(c.millis)};
    EXPECT_EQ(t.to_string(), c.text);
    EXPECT_EQ(fmt::format("{}", t), c.text);
  }
}

TEST(Timestamp, EncodingsAreTheOneValue) {
  const Timestamp t{BFieldElement(1'700'000'000'123)};
  EXPECT_EQ(lumera::math::encode(t), std::vector<BFieldElement>{t.millis});
  lumera::BinaryWriter w;
  t.encode_binary(w);
  // Eight bytes, lowest first: 1'700'000'000'123 is 0x018BCFE5687B, so 0x7B leads and two zero
  // bytes fill the top.
  EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{0x7B, 0x68, 0xE5, 0xCF, 0x8B, 0x01, 0, 0}));
}

TEST(Timestamp, NowIsTheWallClockInMilliseconds) {
  const auto millis = [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  };
  const uint64_t before = millis();
  const uint64_t now = Timestamp::now().millis.value();
  const uint64_t after = millis();
  // Equality is allowed because all three readings can fall in the same millisecond; the order
  // holds as long as the clock is not set back between them.
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace veltor_cash::protocol::proof_abstractions::timestamp
