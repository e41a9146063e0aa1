// Error: the one way a failure crosses to JavaScript, a Node-API status with a message, and
// the code texts that the statuses become. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace veltor_native::error {

// Node-API's status numbers; a number outside 0..22 is recorded as kUnknown.
enum class Status : uint32_t {
  kOk = 0,
  kInvalidArg = 1,
  kObjectExpected = 2,
  kStringExpected = 3,
  kNameExpected = 4,
  kFunctionExpected = 5,
  kNumberExpected = 6,
  kBooleanExpected = 7,
  kArrayExpected = 8,
  kGenericFailure = 9,
  kPendingException = 10,
  kCancelled = 11,
  kEscapeCalledTwice = 12,
  kHandleScopeMismatch = 13,
  kCallbackScopeMismatch = 14,
  kQueueFull = 15,
  kClosing = 16,
  kBigintExpected = 17,
  kDateExpected = 18,
  kArrayBufferExpected = 19,
  kDetachableArraybufferExpected = 20,
  kWouldDeadlock = 21,
  kNoExternalBuffersAllowed = 22,
  kUnknown = 1024,
};

// The status that a Node-API call's return number stands for.
[[nodiscard]] Status status_from_number(uint32_t number);

// The `code` text of an Error of this status: "InvalidArg", "GenericFailure", ...; "Unknown"
// for kUnknown.
[[nodiscard]] std::string_view code_text(Status status);

struct Error {
  Status status = Status::kGenericFailure;
  std::string message;

  // The error of a method body.
  [[nodiscard]] static Error generic(std::string message) {
    return Error{Status::kGenericFailure, std::move(message)};
  }

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace veltor_native::error
