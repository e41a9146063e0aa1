// lumera::Panic: the exception for a violated precondition or a broken invariant.
// Thread-safe: plain values.
#pragma once

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace lumera {

// A programming error with a message. `fixed_text()` tells whether the message is one
// of the system's fixed texts (passed through to JavaScript as it stands) or formatted
// from run-time values (replaced by a generic text at the JavaScript boundary).
class Panic : public std::logic_error {
 public:
  enum class Text { kFixed, kFormatted };

  explicit Panic(const std::string& message, Text text = Text::kFixed)
      : std::logic_error(message), text_(text) {}

  [[nodiscard]] bool fixed_text() const { return text_ == Text::kFixed; }

 private:
  Text text_;
};

// Throws a Panic with a fixed message.
[[noreturn]] void panic(const std::string& message);

// Throws a Panic whose message is formatted from run-time values.
template <typename... Args>
[[noreturn]] void panic_fmt(fmt::format_string<Args...> format, Args&&... args) {
  throw Panic(fmt::format(format, std::forward<Args>(args)...), Panic::Text::kFormatted);
}

}  // namespace lumera

// Checks an invariant in every build type; a failure throws lumera::Panic(message).
#define LUMERA_CHECK(condition, message) \
  do {                                   \
    if (!(condition)) [[unlikely]] {     \
      ::lumera::panic(message);          \
    }                                    \
  } while (false)
