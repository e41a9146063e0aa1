/*
 * Checks the CoinbaseAmount snippet in two ways: its instructions against a frozen listing, and
 * its behaviour on small memory images. Each image is placed at address 50, the snippet runs with
 * that address as its stack argument, and the result is either four amount words or a failed
 * assertion.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/oasm/coinbase_amount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"

namespace veltor_cash::protocol::consensus::transaction::validity::oasm::coinbase_amount {
namespace {

using lumera::math::BFieldElement;
using oasm_lib::traits::basic_snippet::failed_assertion_id;
using oasm_lib::traits::basic_snippet::outputs;
using oasm_lib::traits::basic_snippet::run_isolated;
using orvik_isa::instruction::InstructionError;
using type_scripts::NativeCurrencyAmount;
using Words = std::vector<BFieldElement>;

// The labels in the text derive from the entry point, so renaming that breaks the listing as well
// as the code's callers.
TEST(CoinbaseAmountTest, Listing) {
  oasm_lib::library::Library library;
  // Reviewed once against the snippet's blocks; frozen.
  EXPECT_EQ(
      CoinbaseAmount().code(library),
      oasm_lib::assembly::parse(
          "oasm_veltor_coinbase_amount: dup 0 read_mem 1 pop 1 dup 0 "
          "dup 0 push 0 eq swap 1 push 1 eq add assert "
          "push 1 swap 1 skiz call oasm_veltor_coinbase_amount_has_coinbase "
          "skiz call oasm_veltor_coinbase_amount_no_coinbase return "
          "oasm_veltor_coinbase_amount_has_coinbase: pop 1 push 4 add read_mem 4 pop 1 "
          "dup 3 dup 3 dup 3 dup 3 push 2120458113 push 1005364797 push 2845860480 push 0 "
          "call oasmlib_arithmetic_u128_lt push 0 eq assert error_id 1000200 push 0 return "
          "oasm_veltor_coinbase_amount_no_coinbase: pop 1 push 0 push 0 push 0 push 0 return"));
  // Shows that code() imported the less-than into the library passed to it; the call in the
  // listing needs that body to link.
  EXPECT_EQ(library.all_external_dependencies().front().front(),
            oasm_lib::assembly::parse("oasmlib_arithmetic_u128_lt:").front());
}

// An expected amount means the run must succeed. Without one it must fail, and error then tells
// the range check from the plain assert on the variant.
TEST(CoinbaseAmountTest, Runs) {
  const __int128 max = NativeCurrencyAmount::kMaxUnits;
  struct Case {
    std::string name;
    Words memory;  // from the pointer (address 50) upward
    std::optional<Words> amount;
    std::optional<__int128> error;  // for a failure: the id, absent for the plain assert
  };
  // Builds the memory image of a present coinbase: variant 1, then the limbs lowest first.
  const auto some = [](__int128 units) {
    Words words{BFieldElement(1)};
    const Words limbs = lumera::math::encode(NativeCurrencyAmount{units});
    words.insert(words.end(), limbs.begin(), limbs.end());
    return words;
  };
  // The same limbs in reverse, since the highest lies deepest on the stack: the largest amount
  // reads 2120458113, 1005364797, 2845860480, 0.
  const auto on_stack = [](__int128 units) {
    const Words limbs = lumera::math::encode(NativeCurrencyAmount{units});
    return Words(limbs.rbegin(), limbs.rend());
  };
  const Words zeros(4, BFieldElement(0));
  // The largest amount and its successor enclose the bound: the lowest limb goes from 0 to 1 and
  // the run fails. For -1 the sign bit is set, so read as unsigned it lies far above the bound.
  const Case kCases[] = {
      // The words behind the variant are garbage and must not matter.
      {"none", {BFieldElement(0), BFieldElement(9), BFieldElement(9)}, zeros, std::nullopt},
      {"the largest amount", some(max), on_stack(max), std::nullopt},
      {"one unit", some(1), on_stack(1), std::nullopt},
      {"the largest amount plus one", some(max + 1), std::nullopt, 1'000'200},
      {"a negative amount", some(-1), std::nullopt, 1'000'200},
      {"variant 2", {BFieldElement(2), BFieldElement(0)}, std::nullopt, std::nullopt},
  };
  // Pins the memory order that the cases rely on; the listing pushes these four limbs the other
  // way round.
  EXPECT_EQ(some(max), (Words{BFieldElement(1), BFieldElement(0), BFieldElement(2845860480),
                              BFieldElement(1005364797), BFieldElement(2120458113)}));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    orvik_vm::vm::NonDeterminism nd;
    // Only the words given are placed, so the first is the variant at address 50 and an amount
    // takes 51 to 54.
    for (size_t i = 0; i < c.memory.size(); ++i) nd.ram[BFieldElement(50 + i)] = c.memory[i];
    const auto state = run_isolated(CoinbaseAmount(), Words{BFieldElement(50)}, {}, nd);
    if (c.amount) {
      ASSERT_TRUE(state.has_value());
      EXPECT_EQ(outputs(*state), *c.amount);
    } else {
      ASSERT_FALSE(state.has_value());
      EXPECT_TRUE(state.error().source.holds<InstructionError::AssertionFailed>());
      // Compares two optionals: for variant 2 both must be empty, so an assertion that carried an
      // id, even 0, would fail the case.
      EXPECT_EQ(failed_assertion_id(state.error()), c.error);
    }
  }
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::transaction::validity::oasm::coinbase_amount
