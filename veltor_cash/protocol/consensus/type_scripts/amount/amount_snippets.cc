/*
 * Generates stack-machine code for two nested loops that total the amounts in a UTXO list. The C++
 * runs only while code is being built: each generator imports its helpers into the Library and
 * splices their labels, field accessors and constants into a text template. The outer loop seeds a
 * zero sum and flag for each UTXO, the inner loop updates them coin by coin, and the outer loop
 * then folds them into the running totals. Stack depths in the templates are fixed numbers, so a
 * change to one snippet's layout means recounting the depths in its callers too.
 */
#include "veltor_cash/protocol/consensus/type_scripts/amount/amount_snippets.h"

#include <string>
#include <string_view>

#include "oasm_lib/arithmetic/u128/lt.h"
#include "oasm_lib/arithmetic/u128/safe_add.h"
#include "oasm_lib/arithmetic/u64/lt.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/data_type/data_type.h"
#include "orvik_isa/instruction/instruction.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"
#include "veltor_cash/protocol/consensus/type_scripts/time_lock.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_layout.h"

namespace veltor_cash::protocol::consensus::type_scripts::amount {

namespace {

using lumera::math::BFieldElement;
using oasm_lib::assembly::code;
using oasm_lib::data_type::DataType;
using oasm_lib::traits::basic_snippet::StackSignature;
using orvik_isa::instruction::AnInstruction;
namespace memory_layout = proof_abstractions::oasm::memory_layout;

// Pushes run from the highest index down, which leaves values[0] on top. read_mem leaves a digest
// from memory in the same layout, so the two can be compared word for word.
std::vector<LabelledInstruction> push_digest(const Digest& d) {
  std::vector<LabelledInstruction> pushes;
  // The condition tests i before decrementing it, so the unsigned counter covers kLen - 1 down to
  // 0 and never indexes with a wrapped value.
  for (size_t i = Digest::kLen; i-- > 0;) {
    pushes.emplace_back(AnInstruction<std::string>::push(d.values[i]));
  }
  return pushes;
}

// The address of the allocation's last word.
BFieldElement last_word(const StaticAllocation& a) {
  // read_mem walks towards lower addresses, so a read of the block starts here. Five words at
  // address 10 give 14; a one-word block gives its own address. The block must hold at least one
  // word.
  return a.address + BFieldElement(a.word_count - 1);
}

// The emitted code replaces the two digests on top of the stack with one boolean, which the coin
// loop feeds straight to skiz.
std::vector<LabelledInstruction> equal_digests() {
  return oasm_lib::data_type::compare_elem_of_stack_size(Digest::kLen);
}

// `words` on top of what the coin loop keeps below them: T, L, u and the flag, under the names
// given for u and the flag (primed where a snippet changes them).
StackSignature over_coin_loop_sums(StackSignature words, std::string_view utxo_amount,
                                   std::string_view utxo_is_timelocked) {
  // The deepest word comes first in a signature, so appending puts these 13 words on top, with the
  // flag at stack[0]. A single pointer below them sits at depth 13; the coin loop's three words
  // sit at 15, 14 and 13.
  words.insert(words.end(), {{DataType::U128(), "amount"},
                             {DataType::U128(), "timelocked_amount"},
                             {DataType::U128(), std::string(utxo_amount)},
                             {DataType::Bool(), std::string(utxo_is_timelocked)}});
  return words;
}

}  // namespace

// Both sources end in the same stack layout, so the coin loop need not know which one it was
// given. For that, a memory block must be exactly one digest long.
std::vector<LabelledInstruction> own_digest_code(const DigestSource& own_digest) {
  if (const auto* memory = std::get_if<StaticAllocation>(&own_digest.source)) {
    // For five words at address 10 this pushes 14, reads 14 down to 10 and leaves the pointer at
    // 9, which pop 1 drops.
    return code("push {} read_mem {} pop 1", last_word(*memory), memory->word_count);
  }
  return push_digest(std::get<Digest>(own_digest.source));
}

// ---------------------------------------------------------------------------------------------
// TotalAmountMainLoop

TotalAmountMainLoop::TotalAmountMainLoop(DigestSource own_digest,
                                         StaticAllocation time_lock_threshold)
    : DeclaredSnippet({.entrypoint = "veltor_type_script_total_amount_main_loop",
                       .inputs = {{DataType::U32(), "num_utxos"},
                                  {DataType::U32(), "utxo_index"},
                                  {DataType::VoidPointer(), "*input_utxos[i]_si"},
                                  {DataType::U32(), "padding_for_M"},
                                  {DataType::U32(), "padding_for_j"},
                                  {DataType::VoidPointer(), "padding_for_*coins[j]_si"},
                                  {DataType::U128(), "initial_total_amount"},
                                  {DataType::U128(), "initial_timelocked_amount"}},
                       .outputs = {{DataType::U32(), "num_utxos"},
                                   {DataType::U32(), "num_utxos"},
                                   {DataType::VoidPointer(), "*input_utxos[N]_si"},
                                   {DataType::U32(), "garbage_M"},
                                   {DataType::U32(), "garbage_j"},
                                   {DataType::VoidPointer(), "garbage_*coins[j]_si"},
                                   {DataType::U128(), "final_total_amount"},
                                   {DataType::U128(), "final_timelocked_amount"}}}),
      own_digest_(std::move(own_digest)),
      time_lock_threshold_(time_lock_threshold) {}

// Each pass handles one UTXO and recurses until the index equals the count, so an empty list
// returns at once with both totals unchanged. The three padding words are slots that each pass
// overwrites with the coin count, coin index and coin pointer.
std::vector<LabelledInstruction> TotalAmountMainLoop::code(Library& library) const {
  const std::string add_timelocked = library.import(AddTimelockedAmount());
  const std::string add_all =
      library.import(AddAllAmountsAndCheckTimeLock(own_digest_, time_lock_threshold_));
  const std::vector<LabelledInstruction> coins = memory_layout::utxo().get_field("coins");
  const std::string safe_add = library.import(oasm_lib::arithmetic::u128::SafeAdd());
  // The five zeros are the UTXO's sum and cleared flag. After the coin loop, skiz consumes the
  // flag and calls the time-locked addition only if it is set; that call keeps the sum on top for
  // the total. The picks at 11 raise T above the sum for safe_add, and those at 7 restore the
  // order T, L. The pointer then steps over the size word and the body: an indicator at 100
  // holding 7 leads to 108.
  return oasm_lib::assembly::code(
      "{}: "
      "dup 13 dup 13 eq skiz return "
      "dup 11 addi 1 {} read_mem 1 addi 2 swap 10 pop 1 swap 11 pop 1 push 0 swap 10 pop 1 "
      "hint coins_j_si = stack[8] hint j = stack[9] hint emm = stack[10] "
      "push 0 push 0 push 0 push 0 push 0 hint utxo_is_timelocked = stack[0] call {} "
      "skiz call {} "
      "pick 11 pick 11 pick 11 pick 11 call {} pick 7 pick 7 pick 7 pick 7 "
      "dup 12 addi 1 swap 13 pop 1 "
      "dup 11 read_mem 1 addi 2 push 268435456 dup 2 lt assert error_id 1000401 add swap 12 "
      "pop 1 recurse",
      entrypoint(), coins, add_all, add_timelocked, safe_add);
}

// ---------------------------------------------------------------------------------------------
// AddAllAmountsAndCheckTimeLock

AddAllAmountsAndCheckTimeLock::AddAllAmountsAndCheckTimeLock(DigestSource own_digest,
                                                             StaticAllocation time_lock_threshold)
    : DeclaredSnippet({.entrypoint = "veltor_type_script_total_amount_and_check_timelock",
                       .inputs = over_coin_loop_sums({{DataType::U32(), "num_coins"},
                                                      {DataType::U32(), "index"},
                                                      {DataType::VoidPointer(), "*coins[j]_si"}},
                                                     "utxo_amount", "utxo_is_timelocked"),
                       .outputs = over_coin_loop_sums({{DataType::U32(), "num_coins"},
                                                       {DataType::U32(), "num_coins"},
                                                       {DataType::VoidPointer(), "*eof"}},
                                                      "utxo_amount'", "utxo_is_timelocked'")}),
      own_digest_(std::move(own_digest)),
      time_lock_threshold_(time_lock_threshold) {}

// Runs two independent digest tests on each coin, one for the program's own type and one for the
// time lock; a coin matching neither changes nothing. Flag and sum accumulate across coins, so
// their order within the UTXO does not affect the result.
std::vector<LabelledInstruction> AddAllAmountsAndCheckTimeLock::code(Library& library) const {
  const std::string test_time_lock = library.import(TestTimeLockAndMaybeMark(time_lock_threshold_));
  const std::string read_and_add = library.import(ReadAndAddAmount());
  const std::vector<LabelledInstruction> type_script_hash =
      memory_layout::coin().get_field("type_script_hash");
  const std::vector<LabelledInstruction> eq = equal_digests();
  const std::vector<LabelledInstruction> own = own_digest_code(own_digest_);
  const std::vector<LabelledInstruction> time_lock = push_digest(time_lock::TimeLock::hash());
  // The loop's 16 words put the coin count at depth 15. The second dup 15 reaches the index,
  // because the first has shifted everything by one. Both calls keep the stack height, so depths
  // 14 and 13 still find the index and coin pointer when the loop advances.
  return oasm_lib::assembly::code(
      "{}: "
      "hint utxo_amount = stack[1..5] dup 15 dup 15 eq skiz return "
      "dup 13 push 1 add hint coins_j = stack[0] {} hint type_script_hash_ptr = stack[0] "
      "push 4 add read_mem 5 pop 1 hint type_script_hash: Digest = stack[0..5] "
      "{} hint own_program_digest = stack[0..5] {} hint digests_are_equal = stack[0] "
      "skiz call {} "
      "dup 13 push 1 add hint coins_j = stack[0] {} hint type_script_hash_ptr = stack[0] "
      "push 4 add read_mem 5 pop 1 hint type_script_hash: Digest = stack[0..5] "
      "{} {} skiz call {} "
      "dup 14 addi 1 swap 15 pop 1 "
      "dup 13 read_mem 1 addi 2 push 268435456 dup 2 lt assert error_id 1000402 add swap 14 "
      "pop 1 recurse",
      entrypoint(), type_script_hash, own, eq, read_and_add, type_script_hash, time_lock, eq,
      test_time_lock);
}

// ---------------------------------------------------------------------------------------------
// ReadAndAddAmount

ReadAndAddAmount::ReadAndAddAmount()
    : DeclaredSnippet({.entrypoint = "veltor_type_script_amount_read_and_add_amount",
                       .inputs = over_coin_loop_sums({{DataType::VoidPointer(), "*coin_si"}},
                                                     "utxo_amount", "utxo_is_timelocked"),
                       .outputs = over_coin_loop_sums({{DataType::VoidPointer(), "*coin_si"}},
                                                      "utxo_amount'", "utxo_is_timelocked")}) {}

// Adds one coin's amount to the UTXO's sum, leaving the coin pointer, both totals and the flag as
// they were.
std::vector<LabelledInstruction> ReadAndAddAmount::code(Library& library) const {
  const std::vector<LabelledInstruction> state = memory_layout::coin().get_field("state");
  const std::string safe_add = library.import(oasm_lib::arithmetic::u128::SafeAdd());
  const std::string lt = library.import(oasm_lib::arithmetic::u128::Lt());
  const std::vector<LabelledInstruction> max =
      NativeCurrencyAmount{NativeCurrencyAmount::kMaxUnits}.push_to_stack();
  // The state's length word is read first, and addi 5 moves the pointer from one below it to the
  // fourth element. The amount is duplicated because lt consumes its operands. lt asks whether the
  // maximum is below the amount and the answer must be 0, so an amount equal to the maximum
  // passes. The picks at 8 lift the old sum over the flag for safe_add, and pick 4 puts the flag
  // back on top.
  return oasm_lib::assembly::code(
      "{}: "
      "hint utxo_is_timelocked = stack[0] hint utxo_amount = stack[1..5] "
      "hint timelocked_amount = stack[5..9] dup 13 addi 1 {} hint state_ptr = stack[0] "
      "read_mem 1 addi 5 hint state_last_ptr = stack[0] swap 1 push 4 eq assert "
      "error_id 1000400 "
      "read_mem 4 pop 1 dup 3 dup 3 dup 3 dup 3 {} call {} push 0 eq assert error_id 1000039 "
      "pick 8 pick 8 pick 8 pick 8 call {} pick 4 return",
      entrypoint(), state, max, lt, safe_add);
}

// ---------------------------------------------------------------------------------------------
// TestTimeLockAndMaybeMark

TestTimeLockAndMaybeMark::TestTimeLockAndMaybeMark(StaticAllocation time_lock_threshold)
    : DeclaredSnippet(
          {.entrypoint = "veltor_type_script_total_amount_test_time_lock_and_maybe_mark",
           .inputs = over_coin_loop_sums({{DataType::VoidPointer(), "*coin"}}, "utxo_amount",
                                         "utxo_is_timelocked"),
           .outputs = over_coin_loop_sums({{DataType::VoidPointer(), "*coin"}}, "utxo_amount",
                                          "utxo_is_timelocked'")}),
      time_lock_threshold_(time_lock_threshold) {}

// Only ever sets the flag: a later coin with an earlier release date cannot clear a mark already
// made.
std::vector<LabelledInstruction> TestTimeLockAndMaybeMark::code(Library& library) const {
  const std::vector<LabelledInstruction> state = memory_layout::coin().get_field("state");
  const std::string lt = library.import(oasm_lib::arithmetic::u64::Lt());
  // read_mem 2 takes the release date and then the length, so the bare assert demands a length of
  // exactly 1. Both values are split into u32 halves, and the two picks put the date on top,
  // making lt test date < threshold; comparing with 0 inverts that, so equality counts as locked.
  // Adding the old flag gives 0, 1 or 2, and 0 < sum turns this back into a boolean: 1 + 1 = 2
  // becomes 1.
  return oasm_lib::assembly::code(
      "{}: "
      "dup 13 push 1 add hint coins_j = stack[0] {} "
      "addi 1 read_mem 2 pop 1 assert error_id 1000403 "
      "split push {} read_mem 1 pop 1 split pick 3 pick 3 call {} push 0 eq "
      "add push 0 lt return",
      entrypoint(), state, last_word(time_lock_threshold_), lt);
}

// ---------------------------------------------------------------------------------------------
// AddTimelockedAmount

AddTimelockedAmount::AddTimelockedAmount()
    : DeclaredSnippet(
          {.entrypoint = "veltor_type_script_total_amount__add_timelocked_amount",
           .inputs = {{DataType::U128(), "timelocked_amount"}, {DataType::U128(), "utxo_amount"}},
           .outputs = {{DataType::U128(), "sum"}, {DataType::U128(), "utxo_amount"}}}) {}

// Returns the UTXO's sum as well as the new time-locked total, since the main loop still has to
// add that sum to the overall total.
std::vector<LabelledInstruction> AddTimelockedAmount::code(Library& library) const {
  const std::string safe_add = library.import(oasm_lib::arithmetic::u128::SafeAdd());
  // The first picks bring L above u, and the dups copy u because safe_add consumes both operands.
  // The last picks lift the kept u back over the result. With L = 5 and u = 3 the stack ends as 8,
  // then 3 on top.
  return oasm_lib::assembly::code(
      "{}: pick 7 pick 7 pick 7 pick 7 dup 7 dup 7 dup 7 dup 7 call {} pick 7 pick 7 pick 7 "
      "pick 7 return",
      entrypoint(), safe_add);
}

}  // namespace veltor_cash::protocol::consensus::type_scripts::amount
