/*
 * Generates the native currency program and the input a run of it needs. `library_and_code`
 * imports the snippets, reserves static memory, and then appends blocks of instructions that
 * authenticate the record in RAM against the kernel hash and the list hashes, sum inputs and
 * outputs with one shared loop, and check ranges, the time-locked share and the balance. The
 * blocks pass values on the stack by depth, so their order and net stack effect must stay in step.
 * The witness methods supply the other side: standard input, Merkle paths and a RAM image in just
 * the order and places the program reads them.
 */
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"

#include <string>

#include "oasm_lib/arithmetic/i128/lt.h"
#include "oasm_lib/arithmetic/i128/shift_right.h"
#include "oasm_lib/arithmetic/u128/lt.h"
#include "oasm_lib/arithmetic/u128/overflowing_add.h"
#include "oasm_lib/arithmetic/u128/shift_right_static.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/hashing/algebraic_hasher/hash_static_size.h"
#include "oasm_lib/hashing/algebraic_hasher/hash_varlen.h"
#include "oasm_lib/hashing/merkle_verify.h"
#include "oasm_lib/structure/verify_nd_si_integrity.h"
#include "veltor_cash/protocol/consensus/transaction/validity/oasm/coinbase_amount.h"
#include "veltor_cash/protocol/consensus/type_scripts/amount/amount_snippets.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/error_ids.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_layout.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_records.h"

namespace veltor_cash::protocol::consensus::type_scripts::native_currency {

using oasm_lib::assembly::code;
using proof_abstractions::oasm::program::LabelledInstruction;
using transaction::transaction_kernel::KernelField;
namespace error_ids = proof_abstractions::oasm::error_ids;

namespace {

// Spliced in both at the call and at the subroutine's definition, so the two cannot drift apart.
constexpr char kHalfTimeLockedLabel[] =
    "veltor_core_native_currency_assert_half_output_amount_timelocked";
// The kernel MAST's height and the leaves the program opens.
constexpr int kMastHeight = 3;
// These indices must name the same leaves as the `KernelField` values in `nondeterminism`, or the
// paths supplied there would not lead to the root.
constexpr int kFeeLeaf = 3;
constexpr int kCoinbaseLeaf = 4;
constexpr int kTimestampLeaf = 5;

void append(std::vector<LabelledInstruction>& to, const std::vector<LabelledInstruction>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Repeats the text without adding a separator, so a repeated instruction has to bring its own
// trailing space.
std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

}  // namespace

// The same instance is meant to yield the same program each time, since the program's digest is
// the coin's type-script hash: changing one instruction, constant or address here changes that
// digest.
LibraryAndCode NativeCurrency::library_and_code() const {
  namespace hashing = oasm_lib::hashing;
  namespace arithmetic = oasm_lib::arithmetic;
  using oasm_lib::structure::oasm_object::OasmObject;
  using oasm_lib::structure::verify_nd_si_integrity::VerifyNdSiIntegrity;

  // The field access of the witness record and of the salted lists.
  const auto& layout = NativeCurrencyWitnessMemory::layout();
  // A code fragment rather than a value: spliced in after a record pointer, it leaves the field's
  // pointer with the size on top. The plain `get_field` fragments below leave just the pointer.
  const auto coinbase_with_size = layout.get_field_with_size("coinbase");
  const auto fee_field = layout.get_field("fee");
  const auto timestamp_field = layout.get_field("timestamp");
  const auto salted_inputs_with_size = layout.get_field_with_size("salted_input_utxos");
  const auto salted_outputs_with_size = layout.get_field_with_size("salted_output_utxos");
  const auto utxos_field =
      proof_abstractions::oasm::memory_layout::salted_utxos().get_field("utxos");

  oasm_lib::library::Library library;
  // An import returns the label to `call`. This hash takes a pointer and a size, which suits the
  // coinbase and the salted lists, whose lengths vary; the fee and timestamp use the fixed-size
  // hashes below.
  const std::string hash_varlen = library.import(hashing::algebraic_hasher::HashVarlen());
  const std::string merkle_verify = library.import(hashing::MerkleVerify());
  const std::string hash_4 = library.import(hashing::algebraic_hasher::HashStaticSize(4));
  // Unlike the labels around it, this is code spliced inline. It compares two u128s and leaves one
  // element, which the balance check asserts.
  const auto eq_4 = oasm_lib::data_type::compare_elem_of_stack_size(4);
  const std::string hash_1 = library.import(hashing::algebraic_hasher::HashStaticSize(1));
  // The balance check drops the overflow flag on purpose, because a negative fee is added in two's
  // complement. Output 10 with fee -3 gives 2^128 + 7, so the sum is 7 with the flag set, and it
  // balances an input of 7.
  const std::string u128_add = library.import(arithmetic::u128::OverflowingAdd());
  // Shifting by 127 spreads the sign over the whole number: a fee of -1 becomes all ones, a fee of
  // 5 becomes 0.
  const std::string i128_shift_right = library.import(arithmetic::i128::ShiftRight());
  // Answers whether the top operand is less than the one beneath it. With the total pushed first
  // and the maximum on top, 1 means the maximum is below the total, so the range checks follow the
  // call with `push 0 eq assert`.
  const std::string u128_lt = library.import(arithmetic::u128::Lt());
  const std::string i128_lt = library.import(arithmetic::i128::Lt());
  // Rounds down: for a total output of 7 the half is 3, so 3 time-locked units pass and 2 fail.
  const std::string u128_half = library.import(arithmetic::u128::ShiftRightStatic<1>());
  // Called twice: its result is the starting value of the input total, and later decides whether
  // the half-time-locked subroutine is called.
  const std::string coinbase_amount =
      library.import(transaction::validity::oasm::coinbase_amount::CoinbaseAmount());
  // The RAM content is chosen by whoever runs the program, so this check of the record comes
  // before the first field access.
  const std::string integrity = library.import(VerifyNdSiIntegrity(OasmObject::record(layout)));

  // Reserved before the threshold, which puts the digest at -6..-2 and the threshold just below at
  // -7. Swapping the two would move both addresses, and with them change the program.
  const amount::StaticAllocation own_digest = library.kmalloc(Digest::kLen);
  const amount::StaticAllocation threshold = library.kmalloc(1);
  // One import serves inputs and outputs. It reads both static allocations, so the digest and the
  // threshold must be stored before its first call.
  const std::string total_amount =
      library.import(amount::TotalAmountMainLoop(amount::DigestSource{own_digest}, threshold));

  const auto max_amount = kMaxNativeCurrencyAmount.push_to_stack();
  const auto min_amount = NativeCurrencyAmount{-kMaxNativeCurrencyAmount.units}.push_to_stack();
  const auto eq_digest = oasm_lib::data_type::compare_elem_of_stack_size(Digest::kLen);
  // Each `dup 15` pushes the stack down by one, so five in a row copy the elements at depths 11 to
  // 15 in their original order. This relies on the starting stack, which is why the block comes
  // first, before anything is read or pushed. The originals stay in place.
  const auto own_digest_store =
      code("dup 15 dup 15 dup 15 dup 15 dup 15 push {} write_mem 5 pop 1", own_digest.address);
  // Takes the value from the top of the stack and leaves nothing behind. For a timestamp of
  // 1700000000000 the stored word is 1794670208000, and a coin released exactly then already
  // counts as time-locked.
  const auto threshold_store = code("push {} write_mem 1 pop 1", threshold.address);
  // At most one of the two comparisons can hold, so their sum is 1 for a size of 1 or 5 and 0 for,
  // say, 3, which fails the assertion. The size itself stays on the stack for the hash.
  const auto coinbase_size_check = code("dup 0 push 1 eq dup 1 push 5 eq add assert error_id {}",
                                        error_ids::kCoinbaseSizeIndicator);
  // Expects a list's pointer and size on the stack and leaves the pointer. It takes the next five
  // words of standard input as the expected hash, so its uses must follow the order of the hashes
  // there: inputs, then outputs.
  const auto salted_hash_check = code("dup 1 swap 1 call {} read_io 5 {} assert error_id {}",
                                      hash_varlen, eq_digest, error_ids::kSaltedUtxosHashMismatch);

  std::vector<LabelledInstruction> main;
  // The own digest to -6..-2; the kernel MAST hash; the integrity of the stored record.
  append(main, own_digest_store);
  // Leaves the kernel hash with the record pointer 0 on top. The five `dup 7` in the blocks that
  // follow fetch this hash as the Merkle root, from beneath whatever pointers have piled up.
  append(main, code("read_io 5 hint txkmh: Digest = stack[0..5] "
                    "push 0 hint native_currency_witness_ptr = stack[0] dup 0 call {} pop 1",
                    integrity));
  // The coinbase: size 1 or 5, its encoding's hash at leaf 4.
  append(main, code("dup 0 {} hint coinbase_ptr = stack[1] hint coinbase_size = stack[0] {}",
                    coinbase_with_size, coinbase_size_check));
  // The root, height and leaf index go beneath the hash that `merkle_verify` checks. The two `dup
  // 8` then copy first the pointer and next the size, which has moved to the same depth. The last
  // `pop 1` drops the size and keeps the coinbase pointer.
  append(main, code("dup 7 dup 7 dup 7 dup 7 dup 7 push {} push {} dup 8 dup 8 call {} "
                    "hint coinbase_hash: Digest = stack[0..5] call {} pop 1",
                    kMastHeight, kCoinbaseLeaf, hash_varlen, merkle_verify));
  // The fee at leaf 3.
  append(main, code("dup 1 {} hint fee_ptr = stack[0] dup 7 dup 7 dup 7 dup 7 dup 7 push {} "
                    "push {} dup 7 call {} pop 1 call {}",
                    fee_field, kMastHeight, kFeeLeaf, hash_4, merkle_verify));
  // The discriminant d is 0 or 1; a negative fee (its top limb all ones after an arithmetic
  // shift by 127, so odd) must not meet d = 1.
  append(main, code("dup 1 read_mem 1 pop 1 dup 0 push 0 eq dup 1 push 1 eq add assert "
                    "error_id {}",
                    error_ids::kCoinbaseDiscriminant));
  // Adding 3 points at the top limb, since `read_mem 4` reads downwards. After the shift, `pop 3`
  // keeps one limb, and its remainder modulo 2 is 1 for a negative fee and 0 otherwise. Added to
  // d, this gives 2 just when a coinbase meets a negative fee; fee -1 without a coinbase gives 1
  // and passes.
  append(main, code("dup 1 addi 3 read_mem 4 pop 1 push 127 call {} pop 3 push 2 place 1 div_mod "
                    "place 1 pop 1 add push 2 eq push 0 eq assert error_id {}",
                    i128_shift_right, error_ids::kNegativeFeeWithCoinbase));
  // The timestamp at leaf 5; timestamp + period to the threshold word.
  append(main, code("dup 7 dup 7 dup 7 dup 7 dup 7 push {} push {} hint index = stack[0] "
                    "hint height = stack[1] dup 9 {} hint timestamp_ptr = stack[0] dup 0 "
                    "read_mem 1 pop 1 push {} add {} call {} pop 1 call {}",
                    kMastHeight, kTimestampLeaf, timestamp_field, kCoinbaseTimeLockPeriod,
                    threshold_store, hash_1, merkle_verify));
  // The salted lists are the committed ones.
  append(main,
         code("hint fee_ptr = stack[0] dup 2 {} {}", salted_inputs_with_size, salted_hash_check));
  // Afterwards the stack holds, from the top, the pointers to outputs, inputs, fee, coinbase and
  // record, then the kernel hash. The summing blocks below find the coinbase and the lists by
  // these depths.
  append(main, code("dup 3 {} {}", salted_outputs_with_size, salted_hash_check));
  // Total input: the coinbase amount plus the inputs' amounts (their time-locked sum dropped).
  append(main, code("swap 1 {} read_mem 1 push 2 add push 0 swap 1 push 0 push 0 push 0 dup 8 "
                    "call {} hint coinbase = stack[0..4] hint enn = stack[9] hint i = stack[8] "
                    "hint utxos_i = stack[7] push 0 push 0 push 0 push 0 "
                    "hint timelocked_amount = stack[0..4] call {} pop 4 "
                    "hint total_input: u128 = stack[0..4]",
                    utxos_field, coinbase_amount, total_amount));
  // Total output and its time-locked part.
  append(main, code("dup 11 dup 11 {} read_mem 1 push 2 add hint utxos_0_si = stack[0] push 0 "
                    "swap 1 {} hint total_output = stack[0..4] hint utxos_i_si = stack[7] "
                    "hint i = stack[8] hint enn = stack[9] push 0 push 0 push 0 push 0 "
                    "hint timelocked_amount = stack[0..4] call {} "
                    "hint timelocked_amount = stack[0..4] hint total_output = stack[4..8]",
                    utxos_field, repeat("push 0 ", 7), total_amount));
  // 0 <= total output <= the largest amount.
  append(main, code("dup 7 dup 7 dup 7 dup 7 {} call {} push 0 eq assert error_id {} push 0 "
                    "push 0 push 0 push 0 dup 11 dup 11 dup 11 dup 11 call {} push 0 eq assert "
                    "error_id {}",
                    max_amount, i128_lt, error_ids::kTotalOutputTooLarge, i128_lt,
                    error_ids::kTotalOutputNegative));
  // With a positive coinbase, half the output time-locked.
  append(main, code("{} {} pick 13 call {} hint coinbase = stack[0..4] push 0 push 0 push 0 "
                    "push 0 call {} skiz call {} pop 4",
                    repeat("pick 8 pop 1 ", 7), repeat("pick 12 pop 1 ", 7), coinbase_amount,
                    u128_lt, kHalfTimeLockedLabel));
  // -largest <= fee <= largest.
  append(main, code("pick 8 addi 3 read_mem 4 pop 1 hint fee = stack[0..4] dup 3 dup 3 dup 3 "
                    "dup 3 {} hint max_amount = stack[0..4] call {} push 0 eq assert error_id {} "
                    "{} hint min_amount = stack[0..4] dup 7 dup 7 dup 7 dup 7 call {} push 0 eq "
                    "assert error_id {}",
                    max_amount, i128_lt, error_ids::kFeeTooLarge, min_amount, i128_lt,
                    error_ids::kFeeTooSmall));
  // Total output + fee (mod 2^128) = total input.
  append(main, code("call {} pop 1 {} assert error_id {} pop 1 pop 5 halt", u128_add, eq_4,
                    error_ids::kNoInflation));

  // _ total_output timelocked: timelocked >= total_output >> 1; the stack unchanged.
  append(main, code("{}: dup 7 dup 7 dup 7 dup 7 call {} dup 7 dup 7 dup 7 dup 7 call {} push 0 "
                    "eq assert error_id {} return",
                    kHalfTimeLockedLabel, u128_half, u128_lt, error_ids::kTimeLockedShareTooSmall));

  // Both arguments are moved from and must not be used afterwards. The subroutine stands behind
  // `halt` at the end of `main`, so it is reached by its call alone.
  return proof_abstractions::oasm::program::link_imports(std::move(library), std::move(main));
}

std::vector<BFieldElement> NativeCurrencyWitnessMemory::encode() const {
  // Goes through the `BFieldCodec` specialization in the header, so the fields listed there decide
  // the image.
  return lumera::math::encode(*this);
}

orvik_vm::vm::Ram NativeCurrencyWitnessMemory::ram() const {
  const std::vector<BFieldElement> words = encode();
  orvik_vm::vm::Ram ram;
  ram.reserve(words.size());
  // Starts at address 0 because the program pushes 0 as its record pointer.
  for (size_t i = 0; i < words.size(); ++i) ram[BFieldElement(i)] = words[i];
  return ram;
}

// Has to describe the same encoding that `encode` produces, because the program finds its fields
// in the image through this layout.
const oasm_lib::structure::oasm_object::OasmStruct& NativeCurrencyWitnessMemory::layout() {
  return proof_abstractions::oasm::memory_records::native_currency_witness_memory();
}

NativeCurrencyWitnessMemory NativeCurrencyWitness::memory() const {
  // Positional, in the order of the record's declaration. The two lists share a type, so swapping
  // them would compile, but their hashes would no longer match those in standard input.
  return {salted_input_utxos, salted_output_utxos, kernel.coinbase, kernel.fee, kernel.timestamp};
}

// The program consumes these words five at a time: the kernel hash at the start, then one list
// hash in each of the two salted checks.
std::vector<BFieldElement> NativeCurrencyWitness::standard_input() const {
  return proof_abstractions::oasm::boundary::type_script_standard_input(
      kernel.mast_hash(), salted_input_utxos.hash(), salted_output_utxos.hash());
}

orvik_vm::vm::NonDeterminism NativeCurrencyWitness::nondeterminism() const {
  orvik_vm::vm::NonDeterminism nd;
  // The order must be that of the `merkle_verify` calls in the program, since the digests are
  // supplied as one flat sequence. With a tree of height 3, each leaf adds three.
  for (const KernelField leaf :
       {KernelField::kCoinbase, KernelField::kFee, KernelField::kTimestamp}) {
    const std::vector<lumera::tip5::Digest> path = kernel.mast_path(leaf);
    nd.digests.insert(nd.digests.end(), path.begin(), path.end());
  }
  // Values and paths come from the same kernel, so the leaves hashed from this image belong to the
  // paths above.
  nd.ram = memory().ram();
  return nd;
}

}  // namespace veltor_cash::protocol::consensus::type_scripts::native_currency
