// Timestamp: a point in time as milliseconds since the Unix epoch in one field element.
// Plain value.
#pragma once

#include <fmt/format.h>

#include <string>

#include "lumera/binary.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/math/b_field_element.h"

namespace veltor_cash::protocol::proof_abstractions::timestamp {

struct Timestamp {
  lumera::math::BFieldElement millis;

  friend bool operator==(const Timestamp&, const Timestamp&) = default;

  // The real-time clock now. Throws Panic when the clock is before the Unix epoch.
  [[nodiscard]] static Timestamp now();

  // The decimal digits of the canonical millisecond count, nothing else.
  [[nodiscard]] std::string to_string() const;

  // Compact binary form: the canonical value as u64.
  void encode_binary(lumera::BinaryWriter& w) const { w.put_u64(millis.value()); }
};

}  // namespace veltor_cash::protocol::proof_abstractions::timestamp

// The one element.
template <>
struct lumera::math::BFieldCodec<veltor_cash::protocol::proof_abstractions::timestamp::Timestamp>
    : BFieldCodecRecord<veltor_cash::protocol::proof_abstractions::timestamp::Timestamp,
                        &veltor_cash::protocol::proof_abstractions::timestamp::Timestamp::millis> {
};

template <>
struct fmt::formatter<veltor_cash::protocol::proof_abstractions::timestamp::Timestamp>
    : fmt::formatter<std::string> {
  auto format(const veltor_cash::protocol::proof_abstractions::timestamp::Timestamp& t,
              fmt::format_context& ctx) const {
    return fmt::formatter<std::string>::format(t.to_string(), ctx);
  }
};
