/*
 * Checks the path from a raw status number to a Status and on to its code text, with samples from
 * the table and numbers outside it.
 */
#include "veltor_native/error/error.h"

#include <gtest/gtest.h>

namespace veltor_native::error {
namespace {

TEST(Error, StatusNumbersBecomeTheirCodeTexts) {
  struct Case {
    uint32_t number;
    Status status;
    std::string_view code;
  };
  // 22 and 23 lie on either side of the table's end, and the largest uint32_t shows that big
  // numbers don't wrap back into range.
  const Case kCases[] = {
      {0, Status::kOk, "Ok"},
      {1, Status::kInvalidArg, "InvalidArg"},
      {3, Status::kStringExpected, "StringExpected"},
      {6, Status::kNumberExpected, "NumberExpected"},
      {9, Status::kGenericFailure, "GenericFailure"},
      {10, Status::kPendingException, "PendingException"},
      {20, Status::kDetachableArraybufferExpected, "DetachableArraybufferExpected"},
      {22, Status::kNoExternalBuffersAllowed, "NoExternalBuffersAllowed"},
      // Outside the enumeration: recorded as 1024.
      {23, Status::kUnknown, "Unknown"},
      {1024, Status::kUnknown, "Unknown"},
      {0xFFFF'FFFF, Status::kUnknown, "Unknown"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "number=" << c.number);
    EXPECT_EQ(status_from_number(c.number), c.status);
    EXPECT_EQ(code_text(c.status), c.code);
  }
  // Pins the numeric value itself, which the comparisons of enumerators above would not notice
  // changing.
  EXPECT_EQ(static_cast<uint32_t>(Status::kUnknown), 1024u);
}

}  // namespace
}  // namespace veltor_native::error
