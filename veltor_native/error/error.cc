/*
 * Translates between Node-API status numbers, Status values and code texts. Both functions take
 * their bound from one table whose positions are the status numbers, so the table and the
 * enumeration must keep the same order without gaps.
 */
#include "veltor_native/error/error.h"

#include <array>

namespace veltor_native::error {
namespace {

// Indexed by status number.
constexpr std::array<std::string_view, 23> kCodeTexts = {
    "Ok",
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
    "NoExternalBuffersAllowed",
};

}  // namespace

Status status_from_number(uint32_t number) {
  // The cast is valid because 0 to 22 are all enumerators; 23 already becomes kUnknown.
  return number < kCodeTexts.size() ? static_cast<Status>(number) : Status::kUnknown;
}

std::string_view code_text(Status status) {
  const auto number = static_cast<uint32_t>(status);
  // kUnknown is 1024, beyond the table, so it takes the fallback text.
  return number < kCodeTexts.size() ? kCodeTexts[number] : "Unknown";
}

}  // namespace veltor_native::error
