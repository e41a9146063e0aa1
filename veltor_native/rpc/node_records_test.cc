#include "veltor_native/rpc/node_records.h"

#include <gtest/gtest.h>

namespace veltor_native::rpc {
namespace {

const WalletBalanceInfo kBalance{"1.5", "2", "0", "3.25"};
const GetStateResponse kState{{42, "ab", "main", kBalance}};

lumera::JsonResult<GetStateResponse> read(std::string_view text) {
  auto value = lumera::parse_json(text);
  if (!value) return tl::unexpected(value.error());
  return read_get_state_response(*value);
}

TEST(NodeRecords, GetStateResponseInBothFormsAndItsErrors) {
  const auto err = [](const char* s) { return tl::unexpected(std::string(s)); };
  struct Case {
    std::string_view text;
    lumera::JsonResult<GetStateResponse> value;
  };
  const Case kCases[] = {
      {R"({"state":{"walletBalance":{"unconfirmedTotal":"3.25","confirmedAvailable":"1.5",
          "unconfirmedAvailable":"0","confirmedTotal":"2"},"network":"main","tipHash":"ab",
          "height":42,"extra":null}})",
       kState},
      {R"([[42,"ab","main",["1.5","2","0","3.25"]]])", kState},
      {R"({"state":[42,"ab","main",{"confirmedAvailable":"1.5","confirmedTotal":"2",
          "unconfirmedAvailable":"0","unconfirmedTotal":"3.25"}]})",
       kState},
      {"null", err("invalid type: null, expected struct GetStateResponse")},
      {"[]", err("invalid length 0, expected struct GetStateResponse with 1 element")},
      {"[5]", err("invalid type: integer `5`, expected struct StateInfo")},
      {R"([[1,"a"]])", err("invalid length 2, expected struct StateInfo with 4 elements")},
      {R"([[1,"a","m",["x"]]])",
       err("invalid length 1, expected struct WalletBalanceInfo with 4 elements")},
      {R"([[1,"a","m",7]])", err("invalid type: integer `7`, expected struct WalletBalanceInfo")},
      {R"({"state":{"tipHash":"a","network":"m","walletBalance":["1","2","3","4"]}})",
       err("missing field `height`")},
      {R"([[-1,"a","m",["1","2","3","4"]]])", err("invalid value: integer `-1`, expected u64")},
      {R"([[1,"a","m",["1","2","3",4]]])", err("invalid type: integer `4`, expected a string")},
      {R"({"state":1,"state":2})", err("duplicate field `state`")},
      {"{}", err("missing field `state`")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read(c.text), c.value);
  }
}

TEST(NodeRecords, GetArchivalMutatorSetResponseInBothFormsAndItsErrors) {
  const auto err = [](const char* s) { return tl::unexpected(std::string(s)); };
  const std::string peak(80, '0');
  GetArchivalMutatorSetResponse expected;
  expected.archival_mutator_set.aocl = {1, {lumera::tip5::Digest()}};
  expected.archival_mutator_set.swbf_active.sbf = {3, 4};
  const std::string aocl = R"({"leaf_count":1,"peaks":[")" + peak + R"("]})";
  struct Case {
    std::string text;
    lumera::JsonResult<GetArchivalMutatorSetResponse> value;
  };
  const Case kCases[] = {
      {R"({"archivalMutatorSet":{"aocl":)" + aocl +
           R"(,"swbf_inactive":[0,[]],"swbf_active":{"sbf":[3,4]}},"extra":1})",
       expected},
      {"[[" + aocl + R"(,{"leaf_count":0,"peaks":[]},[[3,4]]]])", expected},
      {"null", err("invalid type: null, expected struct GetArchivalMutatorSetResponse")},
      {"[]", err("invalid length 0, expected struct GetArchivalMutatorSetResponse with 1 element")},
      {"{}", err("missing field `archivalMutatorSet`")},
      {R"({"archivalMutatorSet":{"aocl":[0,[]],"swbf_inactive":[0,[]]}})",
       err("missing field `swbf_active`")},
      {R"([[[0,[]],[0,[]]]])",
       err("invalid length 2, expected struct MutatorSetAccumulator with 3 elements")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto value = lumera::parse_json(c.text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(read_get_archival_mutator_set_response(*value), c.value);
  }
}

}  // namespace
}  // namespace veltor_native::rpc
