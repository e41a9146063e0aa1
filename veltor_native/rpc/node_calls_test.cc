#include "veltor_native/rpc/node_calls.h"

#include <gtest/gtest.h>

#include <string>

#include "lumera/json.h"

namespace veltor_native::rpc {
namespace {

TEST(NodeCalls, DecimalParser) {
  struct Case {
    std::string_view text;
    tl::expected<uint64_t, std::string> value;
  };
  const auto err = [](const char* s) { return tl::unexpected(std::string(s)); };
  const Case kCases[] = {
      {"0", 0},
      {"+42", 42},
      {"0042", 42},
      {"18446744073709551615", UINT64_MAX},
      {"", err("cannot parse integer from empty string")},
      {"+", err("invalid digit found in string")},
      {"-", err("invalid digit found in string")},
      {"-1", err("invalid digit found in string")},
      {"++1", err("invalid digit found in string")},
      {" 1", err("invalid digit found in string")},
      {"1.0", err("invalid digit found in string")},
      {"0x2a", err("invalid digit found in string")},
      {"\xd9\xa1", err("invalid digit found in string")},  // ARABIC-INDIC DIGIT ONE
      {"18446744073709551616", err("number too large to fit in target type")},
      {"99999999999999999999999", err("number too large to fit in target type")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_u64_decimal(c.text), c.value);
  }
}

TEST(NodeCalls, TrimsUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string_view text, trimmed;
  };
  const Case kCases[] = {
      {" 7 ", "7"},
      {"\t\n\v\f\r7\r\n", "7"},
      {"\u00a07\u3000", "7"},
      {"\u2028\u20297", "7"},
      {"7 \u200a 8", "7 \u200a 8"},
      {"   ", ""},
      {"", ""},
      {"\u200b7", "\u200b7"},  // zero-width space is no white space
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
  }
}

TEST(NodeCalls, MalformedRepliesFailWithTheRecordReadersMessage) {
  // The record readers' parser is the other path to the same text, tag-free.
  const char* kTexts[] = {"", "[1,]", "nul", "{\"a\": 1", "01", "1e999", "-1e999", "\"\\ud800\""};
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    const auto reply = parse_reply(text);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), lumera::parse_json(text).error());
    EXPECT_EQ(reply.error().find("json.exception"), std::string::npos) << reply.error();
  }
  EXPECT_EQ(parse_reply("1e999").error(), "number overflow parsing '1e999'");
  EXPECT_EQ(shape_reply(NodeCall::kGetState, "[1,]").error().message,
            "Failed to parse RPC response: parse error at line 1, column 4: syntax error while "
            "parsing value - unexpected ']'; expected '[', '{', or a literal");
}

TEST(NodeCalls, RepliesNestedTooDeeplyAreRefusedNotFollowed) {
  const std::string deep =
      std::string(kMaxReplyDepth + 1, '[') + std::string(kMaxReplyDepth + 1, ']');
  const std::string ok = std::string(kMaxReplyDepth, '[') + std::string(kMaxReplyDepth, ']');
  EXPECT_EQ(parse_reply(deep), tl::unexpected(std::string("recursion limit exceeded")));
  EXPECT_TRUE(parse_reply(ok).has_value());
  // A million levels: refused, and no stack overflow on the way.
  const std::string huge(1'000'000, '[');
  EXPECT_FALSE(shape_reply(NodeCall::kGetState, "{\"result\":" + huge).has_value());
}

}  // namespace
}  // namespace veltor_native::rpc
