/*
 * Generates VM code that replaces a pointer to an optional coinbase by four amount words. It first
 * restricts the variant, then calls one of two subroutines: one loads and range-checks the amount,
 * the other pushes zeros.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/oasm/coinbase_amount.h"

#include "oasm_lib/arithmetic/u128/lt.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/library/library.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"

namespace veltor_cash::protocol::consensus::transaction::validity::oasm::coinbase_amount {

using oasm_lib::data_type::DataType;
using type_scripts::NativeCurrencyAmount;

CoinbaseAmount::CoinbaseAmount()
    : DeclaredSnippet({.entrypoint = "oasm_veltor_coinbase_amount",
                       .inputs = {{DataType::VoidPointer(), "*coinbase"}},
                       .outputs = {{DataType::U128(), "coinbase_amount"}}}) {}

std::vector<LabelledInstruction> CoinbaseAmount::code(oasm_lib::library::Library& library) const {
  using oasm_lib::assembly::code;
  using oasm_lib::assembly::render;
  const std::string lt = library.import(oasm_lib::arithmetic::u128::Lt());
  const std::string entry = entrypoint();
  const std::string has_coinbase = entry + "_has_coinbase";
  const std::string no_coinbase = entry + "_no_coinbase";
  constexpr uint64_t kAmountSize = 4;  // words of a NativeCurrencyAmount
  const auto largest = NativeCurrencyAmount{NativeCurrencyAmount::kMaxUnits}.push_to_stack();
  // Compares a copy, so the amount itself stays on the stack. The less-than yields 1 when the
  // largest amount is below this one, so equality passes. The final push 0 tells the caller to
  // skip the other subroutine.
  const auto has_block = code(
      "{}: pop 1 push {} add read_mem {} pop 1 dup 3 dup 3 dup 3 dup 3 {} call {} push 0 eq "
      "assert error_id {} push 0 return",
      has_coinbase, kAmountSize, kAmountSize, largest, lt, kErrorId);
  const auto no_block = code("{}: pop 1 push 0 push 0 push 0 push 0 return", no_coinbase);
  // The two comparisons sum to 1 for variants 0 and 1, and to 0 for 2, which fails the assert. The
  // pushed 1 is an else flag: has_coinbase replaces it by 0, so the second skiz calls no_coinbase
  // for variant 0 alone.
  return code(
      "{}: dup 0 read_mem 1 pop 1 dup 0 dup 0 push 0 eq swap 1 push 1 eq add assert push 1 "
      "swap 1 skiz call {} skiz call {} return {} {}",
      entry, has_coinbase, no_coinbase, render(has_block), render(no_block));
}

}  // namespace veltor_cash::protocol::consensus::transaction::validity::oasm::coinbase_amount
