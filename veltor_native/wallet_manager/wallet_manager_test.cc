/*
 * Pins the output of the request builders and the network description, character for character.
 * One table pairs each built string with its expected text, and one loop compares them. The node
 * calls and key operations are not exercised here.
 */
#include "veltor_native/wallet_manager/wallet_manager.h"

#include <gtest/gtest.h>

namespace veltor_native::wallet_manager {
namespace {

TEST(WalletManager, RequestBuildersWriteTheExactTexts) {
  struct Case {
    std::string built;
    std::string text;
  };
  // The inputs are ordinary literals and the expected texts raw ones, so a backslash in the latter
  // is part of the JSON. The key written "0x\"k\\" is five characters, 0x"k\, and its JSON form
  // escapes the quote and the backslash, giving seven.
  const Case kCases[] = {
      {WalletManager::build_test_rpc_request(),
       R"({"id":1,"jsonrpc":"2.0","method":"chain_height","params":{}})"},
      {WalletManager::build_chain_header_request(),
       R"({"id":1,"jsonrpc":"2.0","method":"chain_header","params":{}})"},
      {WalletManager::build_get_utxos_request("abc", 0, 10, std::nullopt),
       R"({"id":1,"jsonrpc":"2.0","method":"wallet_getUtxosFromViewKey","params":)"
       R"({"endBlock":10,"maxSearchDepth":1000,"startBlock":0,"viewKey":"abc"}})"},
      // The default replaces only an absent depth; no range checks; text kept as given.
      {WalletManager::build_get_utxos_request("0x\"k\\", -5, -6, 0),
       R"({"id":1,"jsonrpc":"2.0","method":"wallet_getUtxosFromViewKey","params":)"
       R"({"endBlock":-6,"maxSearchDepth":0,"startBlock":-5,"viewKey":"0x\"k\\"}})"},
      {WalletManager::build_get_utxos_request("", INT64_MIN, INT64_MAX, -1),
       R"({"id":1,"jsonrpc":"2.0","method":"wallet_getUtxosFromViewKey","params":)"
       R"({"endBlock":9223372036854775807,"maxSearchDepth":-1,)"
       R"("startBlock":-9223372036854775808,"viewKey":""}})"},
      {WalletManager::build_get_utxo_creation_block_request("0xAB", std::nullopt),
       R"({"id":1,"jsonrpc":"2.0","method":"archival_getUtxoCreationBlock","params":)"
       R"({"additionRecord":"0xAB","maxSearchDepth":1000}})"},
      {WalletManager::build_get_utxo_creation_block_request(" a\tb ", 7),
       R"({"id":1,"jsonrpc":"2.0","method":"archival_getUtxoCreationBlock","params":)"
       R"({"additionRecord":" a\tb ","maxSearchDepth":7}})"},
      {WalletManager::get_network_info(),
       R"({"description":"Veltor Main Network","is_mainnet":true,"network":"Main","network_id":0})"},
  };
  for (const Case& c : kCases) {
    // All cases share one EXPECT line, so the trace adds the expected text to a failure to show
    // which case it was.
    SCOPED_TRACE(c.text);
    // Whole strings are compared, so a change in key order or spacing fails even if the JSON means
    // the same. EXPECT_EQ lets the remaining cases run after a mismatch.
    EXPECT_EQ(c.built, c.text);
  }
}

}  // namespace
}  // namespace veltor_native::wallet_manager
