/*
 * Reads the real-time clock into whole milliseconds and prints such a count in decimal.
 */
#include "veltor_cash/protocol/proof_abstractions/timestamp.h"

#include <time.h>

#include <cstdint>

#include "lumera/panic.h"

namespace veltor_cash::protocol::proof_abstractions::timestamp {

Timestamp Timestamp::now() {
  timespec ts{};
  LUMERA_CHECK(clock_gettime(CLOCK_REALTIME, &ts) == 0, "the real-time clock cannot be read");
  // Must come before the cast below, which would turn negative seconds into a huge count.
  LUMERA_CHECK(ts.tv_sec >= 0, "the system clock is before the Unix epoch");
  // Rounds down: 2 s and 1'999'999 ns give 2001.
  const uint64_t millis =
      static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
  return {lumera::math::BFieldElement(millis)};
}

std::string Timestamp::to_string() const { return fmt::format("{}", millis.value()); }

}  // namespace veltor_cash::protocol::proof_abstractions::timestamp
