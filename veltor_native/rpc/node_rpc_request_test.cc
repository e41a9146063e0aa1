#include "veltor_native/rpc/node_rpc_request.h"

#include <gtest/gtest.h>

#include "veltor_native/rpc/json_text.h"

namespace veltor_native::rpc {
namespace {

using nlohmann::json;

TEST(NodeRpcRequest, MembersInKeyOrderWithIdOne) {
  EXPECT_EQ((NodeRpcRequest{"node_getState"}).to_json_text(),
            R"({"id":1,"jsonrpc":"2.0","method":"node_getState","params":[]})");
  json params = json::object();
  params["zeta"] = -5;
  params["alpha"] = "x";
  params["Beta"] = nullptr;
  EXPECT_EQ(
      (NodeRpcRequest{"m", params}).to_json_text(),
      R"({"id":1,"jsonrpc":"2.0","method":"m","params":{"Beta":null,"alpha":"x","zeta":-5}})");
}

TEST(JsonText, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string value;
    std::string text;
  };
  const Case kCases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      // DEL, non-ASCII and the JavaScript line separators pass as UTF-8.
      {"\x7f\u00e9\u2028\U0001F30A", "\"\x7f\u00e9\u2028\U0001F30A\""},
      {"0x/slash", R"("0x/slash")"},
      // Not UTF-8: replaced, never an exception.
      {"a\xff", "\"a\uFFFD\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_json_text(json(c.value)), c.text);
  }
}

TEST(JsonText, KeysInByteOrderAndCompact) {
  // Upper case before lower case, and bytes above 0x7f last (unsigned comparison).
  const json value =
      json::parse(R"({ "b": [1, 2.5, -3], "\u00e9": true, "B": {"y": 1, "x": 2}, "a": "" })");
  EXPECT_EQ(to_json_text(value),
            "{\"B\":{\"x\":2,\"y\":1},\"a\":\"\",\"b\":[1,2.5,-3],\"\u00e9\":true}");
}

}  // namespace
}  // namespace veltor_native::rpc
