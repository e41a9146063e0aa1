/*
 * Executes one instruction at a time on the machine state and describes that state as a processor
 * row. step checks that the stack stays deep enough, lets execute carry out the instruction, then
 * adds the op-stack entries and advances the clock. Handlers change the stack, set the instruction
 * pointer and return the co-processor calls they caused; until then RAM accesses gather in
 * ram_calls and underflow events in the stack's own log. A row must be written before its step,
 * because its helper variables look at RAM, secret digests and stack words that the step may
 * change or use up.
 */
#include "orvik_vm/vm/vm_state.h"

#include <algorithm>
#include <bit>

#include "lumera/panic.h"

namespace orvik_vm::vm {
namespace {

using orvik_isa::instruction::ArgumentKind;
using orvik_isa::instruction::AssertionError;
using orvik_isa::instruction::InstructionKind;
using orvik_isa::instruction::OpStackError;
using orvik_isa::instruction::stack_register_index;
using orvik_isa::instruction::word_count_value;
using orvik_isa::op_stack::kNumRegisters;
using orvik_isa::op_stack::UnderflowIO;
using IE = InstructionError;
using Col = orvik_air::table::ProcessorMainColumn;
using orvik_air::table::local_index;
using orvik_air::table::shifted;

constexpr uint64_t kU32Bound = uint64_t{1} << 32;

// The opcode and the seven instruction bits of every instruction as field elements, so that
// writing a processor row converts no integers.
struct OpcodeWords {
  BFieldElement opcode;
  std::array<BFieldElement, 7> bits;
};
// Built at compile time and indexed by variant_index, so kInstructionInfo must list its entries in
// that order. Bit 0 is the lowest: opcode 10 gives 0, 1, 0, 1, 0, 0, 0.
constexpr std::array<OpcodeWords, orvik_isa::instruction::kNumInstructions> kOpcodeWords = [] {
  std::array<OpcodeWords, orvik_isa::instruction::kNumInstructions> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const uint32_t opcode = orvik_isa::instruction::kInstructionInfo[i].opcode;
    words[i].opcode = BFieldElement(opcode);
    for (uint32_t k = 0; k < 7; ++k) words[i].bits[k] = BFieldElement((opcode >> k) & 1);
  }
  return words;
}();
constexpr std::array<BFieldElement, 2> kBits = {BFieldElement(0), BFieldElement(1)};

const OpcodeWords& opcode_words(const Instruction& instruction) {
  return kOpcodeWords[instruction.variant_index()];
}

// Binds `var` to the value of `expr`, a tl::expected, or returns its error as an
// InstructionError from the enclosing function: how every handler propagates a failure.
#define VM_TRY(var, expr)                            \
  auto var##_result = (expr);                        \
  if (!var##_result) [[unlikely]] {                  \
    return tl::unexpected(IE(var##_result.error())); \
  }                                                  \
  auto var = *var##_result

// Needs a variable op_stack in scope, which VMState's methods have. Like VM_TRY it expands to
// several statements that declare names, so a loop or branch around it needs braces and a name can
// be bound once per scope.
#define VM_TRY_POP(var) VM_TRY(var, op_stack.pop())

// The u32-table entry of `kind` on (lhs, rhs).
U32Call u32_call(InstructionKind kind, BFieldElement lhs, BFieldElement rhs) {
  return U32Call{{Instruction(kind), lhs, rhs}};
}

// The register's canonical value when it is a u32, else FailedU32Conversion.
tl::expected<uint32_t, IE> u32_at(const OpStack& stack, std::size_t i) {
  const BFieldElement word = stack.peek_at(i);
  const uint64_t v = word.value();
  if (v >= kU32Bound) return tl::unexpected(IE(OpStackError::failed_u32_conversion(word)));
  return static_cast<uint32_t>(v);
}

// Pushes the last word first, so word 0 of the digest ends up in st0.
void push_digest_words(OpStack& stack, const Tip5& tip5) {
  for (std::size_t k = Digest::kLen; k-- > 0;) stack.push(tip5.state[k]);
}

// Runs the permutation on tip5 in place while recording it, so callers read the result from
// tip5.state afterwards.
PermutationTraceCall traced_permutation(Tip5& tip5, InstructionKind kind) {
  return {Instruction(kind), std::make_unique<PermutationTrace>(tip5.trace())};
}

}  // namespace

VMState::VMState(Program program_in, std::vector<BFieldElement> public_input_in,
                 NonDeterminism non_determinism)
    : program(std::move(program_in)),
      public_input(public_input_in.begin(), public_input_in.end()),
      secret_individual_tokens(non_determinism.individual_tokens.begin(),
                               non_determinism.individual_tokens.end()),
      secret_digests(non_determinism.digests.begin(), non_determinism.digests.end()),
      ram(std::move(non_determinism.ram)) {
  // Reads the member program; the parameter program_in was moved from above.
  const Digest digest = program.hash();
  // st0 to st10 start as zero, and the program's digest fills the five deepest registers.
  std::vector<BFieldElement> words(kNumRegisters);
  // Bottom first: st15 = digest word 4 is deepest, st11 = word 0.
  for (std::size_t k = 0; k < Digest::kLen; ++k) words[k] = digest.values[Digest::kLen - 1 - k];
  op_stack = OpStack(std::move(words));
}

bool operator==(const VMState& a, const VMState& b) {
  // Sponges are compared through their state words only, and an uninitialized one equals only
  // another uninitialized one.
  const bool same_sponge = a.sponge.has_value() == b.sponge.has_value() &&
                           (!a.sponge || a.sponge->state == b.sponge->state);
  return same_sponge && a.program == b.program && a.public_input == b.public_input &&
         a.public_output == b.public_output &&
         a.secret_individual_tokens == b.secret_individual_tokens &&
         a.secret_digests == b.secret_digests && a.ram == b.ram && a.ram_calls == b.ram_calls &&
         a.op_stack == b.op_stack && a.jump_stack == b.jump_stack &&
         a.cycle_count == b.cycle_count && a.instruction_pointer == b.instruction_pointer &&
         a.halting == b.halting;
}

tl::expected<Instruction, InstructionError> VMState::current_instruction() const {
  if (instruction_pointer >= program.len()) {
    return tl::unexpected(IE(IE::InstructionPointerOverflow{}));
  }
  return program.instructions[instruction_pointer];
}

StepResult VMState::step() {
  // halt leaves the flag set, so a step after it fails without touching the state.
  if (halting) return tl::unexpected(IE(IE::MachineHalted{}));
  if (instruction_pointer >= program.len()) {
    return tl::unexpected(IE(IE::InstructionPointerOverflow{}));
  }
  const Instruction instruction = program.instructions[instruction_pointer];
  // Rejects the instruction before it changes anything: pop 1 with 16 words would leave 15, fewer
  // than the registers need. The comparison is signed because the influence can be negative.
  // Handlers may still go below 16 for a moment, as read_mem does when it pops the address before
  // pushing.
  if (static_cast<int64_t>(op_stack.len()) + instruction.op_stack_size_influence() <
      static_cast<int64_t>(kNumRegisters)) {
    return tl::unexpected(IE(OpStackError::too_shallow()));
  }
  // A step that failed may have left events in the log; they must not count for this one.
  op_stack.underflow_io_sequence.clear();
  StepResult calls = execute(instruction);
  // The entries carry the clock of the step itself, so they are appended before the clock
  // advances. On an error the clock stays at the failing cycle.
  if (calls) {
    append_op_stack_entries(*calls);
    ++cycle_count;
  }
  return calls;
}

// Turns the net stack movement of a step into op-stack table entries, one per word that crossed
// the edge below the sixteen registers. The pointer is already the one after the step, so the loop
// first goes back to where it stood. Popping from 19 to 17 words starts at 19 and logs 18, then
// 17; pushing from 17 to 19 starts at 17 and logs 17, then 18.
void VMState::append_op_stack_entries(CoProcessorCalls& calls) {
  std::vector<UnderflowIO>& log = op_stack.underflow_io_sequence;
  UnderflowIO::cancel_dual_pairs(log);
  // The direction below is taken from the first event alone, so the others must agree with it.
  LUMERA_CHECK(UnderflowIO::is_uniform_sequence(log),
               "assertion failed: UnderflowIO::is_uniform_sequence(&underflow_io_sequence)");
  LUMERA_CHECK(log.size() <= UINT32_MAX, "too many underflow events in one step");
  const BFieldElement n(log.size());
  const bool reads = !log.empty() && log.front().is_read();
  BFieldElement pointer = reads ? op_stack.pointer() + n : op_stack.pointer() - n;
  for (const UnderflowIO io : log) {
    if (io.is_read()) {
      pointer -= BFieldElement::one();
      calls.push_back(OpStackCall{{cycle_count, pointer, io}});
    } else {
      calls.push_back(OpStackCall{{cycle_count, pointer, io}});
      pointer += BFieldElement::one();
    }
  }
  log.clear();
}

StepResult VMState::execute(const Instruction& instruction) {
  using K = InstructionKind;
  switch (instruction.kind()) {
    case K::Pop: return pop(instruction.word_count());
    case K::Push:
      op_stack.push(instruction.element());
      // The argument occupies an address of its own, hence 2; instructions without one advance by
      // 1.
      instruction_pointer += 2;
      return CoProcessorCalls();
    case K::Divine: return divine(instruction.word_count());
    case K::Pick: return pick(instruction.stack_register());
    case K::Place: return place(instruction.stack_register());
    case K::Dup: return dup(instruction.stack_register());
    case K::Swap: return swap(instruction.stack_register());
    case K::Halt:
      halting = true;
      instruction_pointer += 1;
      return CoProcessorCalls();
    case K::Nop: instruction_pointer += 1; return CoProcessorCalls();
    case K::Skiz: return skiz();
    case K::Call: return call(instruction.destination());
    case K::Return: return return_from_call();
    case K::Recurse:
      if (jump_stack.empty()) return tl::unexpected(IE(IE::JumpStackIsEmpty{}));
      // Jumps to the start of the current call and keeps its entry, so a later return still finds
      // its address.
      instruction_pointer = jump_stack.back().second.value();
      return CoProcessorCalls();
    case K::RecurseOrReturn: return recurse_or_return();
    case K::Assert: return assert_();
    case K::ReadMem: return read_mem(instruction.word_count());
    case K::WriteMem: return write_mem(instruction.word_count());
    case K::Hash: return hash();
    case K::AssertVector: return assert_vector();
    case K::SpongeInit: return sponge_init();
    case K::SpongeAbsorb: return sponge_absorb();
    case K::SpongeAbsorbMem: return sponge_absorb_mem();
    case K::SpongeSqueeze: return sponge_squeeze();
    case K::Add: return add();
    case K::AddI: return addi(instruction.element());
    case K::Mul: return mul();
    case K::Invert: return invert();
    case K::Eq: return eq();
    case K::Split: return split();
    case K::Lt: return lt();
    case K::And: return and_();
    case K::Xor: return xor_();
    case K::Log2Floor: return log_2_floor();
    case K::Pow: return pow();
    case K::DivMod: return div_mod();
    case K::PopCount: return pop_count();
    case K::XxAdd: return xx_add();
    case K::XxMul: return xx_mul();
    case K::XInvert: return x_invert();
    case K::XbMul: return xb_mul();
    case K::ReadIo: return read_io(instruction.word_count());
    case K::WriteIo: return write_io(instruction.word_count());
    case K::MerkleStep: return merkle_step_non_determinism();
    case K::MerkleStepMem: return merkle_step_mem();
    case K::XxDotStep: return xx_dot_step();
    case K::XbDotStep: return xb_dot_step();
  }
  lumera::panic("unknown instruction kind");
}

// ---- Memory ---------------------------------------------------------------------------

BFieldElement VMState::ram_peek(BFieldElement address) const {
  // An address with no entry reads as zero. find is used instead of the index operator so that
  // looking does not insert one.
  const auto it = ram.find(address);
  return it == ram.end() ? BFieldElement() : it->second;
}

BFieldElement VMState::ram_read(BFieldElement address) {
  const BFieldElement value = ram_peek(address);
  // Reads are logged here and not in ram_peek, so that writing a processor row leaves no entries.
  ram_calls.push_back({cycle_count, address, value, false});
  return value;
}

void VMState::ram_write(BFieldElement address, BFieldElement value) {
  ram_calls.push_back({cycle_count, address, value, true});
  ram[address] = value;
}

CoProcessorCalls VMState::stop_recording_ram_calls() {
  CoProcessorCalls calls;
  for (const RamTableCall& c : ram_calls) calls.push_back(RamCall{c});
  ram_calls.clear();
  return calls;
}

StepResult VMState::read_mem(WordCount n) {
  // Drops entries of an earlier instruction that failed before handing over its log.
  ram_calls.clear();
  VM_TRY_POP(address);
  const uint32_t count = word_count_value(n);
  // Goes downwards: with address 10 and count 3 it reads 10, 9 and 8, so the word from 8 is in st1
  // and the new pointer 7 in st0.
  for (uint32_t k = 0; k < count; ++k) op_stack.push(ram_read(address - BFieldElement(k)));
  op_stack.push(address - BFieldElement(count));
  instruction_pointer += 2;
  return stop_recording_ram_calls();
}

StepResult VMState::write_mem(WordCount n) {
  ram_calls.clear();
  VM_TRY_POP(address);
  const uint32_t count = word_count_value(n);
  for (uint32_t k = 0; k < count; ++k) {
    VM_TRY_POP(value);
    // Goes upwards, the mirror of read_mem: with address 8 and count 3 the words from st1, st2 and
    // st3 go to 8, 9 and 10, and 11 is left in st0. Reading 3 words from 10 restores them in the
    // same order.
    ram_write(address + BFieldElement(k), value);
  }
  op_stack.push(address + BFieldElement(count));
  instruction_pointer += 2;
  return stop_recording_ram_calls();
}

// ---- Stack and input/output -----------------------------------------------------------

StepResult VMState::pop(WordCount n) {
  for (uint32_t k = 0; k < word_count_value(n); ++k) {
    VM_TRY_POP(ignored);
    (void)ignored;
  }
  instruction_pointer += 2;
  return CoProcessorCalls();
}

StepResult VMState::divine(WordCount n) {
  const uint32_t count = word_count_value(n);
  // Tested for the whole count first, so a short input consumes no token and the error can report
  // how many were left.
  if (secret_individual_tokens.size() < count) {
    return tl::unexpected(IE(IE::EmptySecretInput{secret_individual_tokens.size()}));
  }
  for (uint32_t k = 0; k < count; ++k) {
    // The first token goes deepest and the last one ends in st0.
    op_stack.push(secret_individual_tokens.front());
    secret_individual_tokens.pop_front();
  }
  instruction_pointer += 2;
  return CoProcessorCalls();
}

StepResult VMState::read_io(WordCount n) {
  const uint32_t count = word_count_value(n);
  if (public_input.size() < count) {
    return tl::unexpected(IE(IE::EmptyPublicInput{public_input.size()}));
  }
  for (uint32_t k = 0; k < count; ++k) {
    op_stack.push(public_input.front());
    public_input.pop_front();
  }
  instruction_pointer += 2;
  return CoProcessorCalls();
}

StepResult VMState::write_io(WordCount n) {
  for (uint32_t k = 0; k < word_count_value(n); ++k) {
    VM_TRY_POP(word);
    // The top word goes out first, so read_io followed by write_io with the same count reverses
    // the words.
    public_output.push_back(word);
  }
  instruction_pointer += 2;
  return CoProcessorCalls();
}

CoProcessorCalls VMState::pick(StackRegister i) {
  std::vector<BFieldElement>& words = op_stack.stack;
  // The erase below works on the vector directly, so its underflow read is logged by hand, while
  // the stack still has its old length. place logs the matching write after its insertion.
  op_stack.underflow_io_sequence.push_back(UnderflowIO::read(op_stack.first_underflow_element()));
  // With 16 words and register 2 this is index 13.
  const std::size_t position = words.size() - 1 - stack_register_index(i);
  const BFieldElement picked = words[position];
  words.erase(words.begin() + static_cast<std::ptrdiff_t>(position));
  op_stack.push(picked);
  instruction_pointer += 2;
  return CoProcessorCalls();
}

StepResult VMState::place(StackRegister i) {
  VM_TRY_POP(top);
  std::vector<BFieldElement>& words = op_stack.stack;
  // After the insertion the stack is one word longer again and `top` is register i.
  const std::size_t position = words.size() - stack_register_index(i);
  words.insert(words.begin() + static_cast<std::ptrdiff_t>(position), top);
  op_stack.underflow_io_sequence.push_back(UnderflowIO::write(op_stack.first_underflow_element()));
  instruction_pointer += 2;
  return CoProcessorCalls();
}

CoProcessorCalls VMState::dup(StackRegister i) {
  op_stack.push(op_stack.peek_at(stack_register_index(i)));
  instruction_pointer += 2;
  return CoProcessorCalls();
}

CoProcessorCalls VMState::swap(StackRegister i) {
  std::swap(op_stack.at(0), op_stack.at(stack_register_index(i)));
  instruction_pointer += 2;
  return CoProcessorCalls();
}

// ---- Control flow and assertions ------------------------------------------------------

StepResult VMState::skiz() {
  VM_TRY_POP(condition);
  if (!condition.is_zero()) {
    instruction_pointer += 1;
    return CoProcessorCalls();
  }
  // Zero skips the next instruction, whose size must be looked up. From skiz at 10, a skipped push
  // continues at 13 and a skipped one-word instruction at 12.
  const std::size_t next = instruction_pointer + 1;
  if (next >= program.len()) return tl::unexpected(IE(IE::InstructionPointerOverflow{}));
  instruction_pointer = next + program.instructions[next].size();
  return CoProcessorCalls();
}

CoProcessorCalls VMState::call(BFieldElement destination) {
  // Stores the return address first and the call's own start second: return uses the first,
  // recurse the second. A destination outside the program is caught by the next step.
  jump_stack.emplace_back(BFieldElement(instruction_pointer + 2), destination);
  instruction_pointer = destination.value();
  return CoProcessorCalls();
}

StepResult VMState::return_from_call() {
  if (jump_stack.empty()) return tl::unexpected(IE(IE::JumpStackIsEmpty{}));
  instruction_pointer = jump_stack.back().first.value();
  jump_stack.pop_back();
  return CoProcessorCalls();
}

StepResult VMState::recurse_or_return() {
  if (jump_stack.empty()) return tl::unexpected(IE(IE::JumpStackIsEmpty{}));
  // Only the returning branch removes the jump-stack entry; the other one needs it for the next
  // round.
  if (op_stack.peek_at(5) == op_stack.peek_at(6)) return return_from_call();
  instruction_pointer = jump_stack.back().second.value();
  return CoProcessorCalls();
}

std::optional<__int128> VMState::assertion_error_id() const {
  const auto& ids = program.debug_information.assertion_error_ids;
  // Keyed by the address of the assertion itself, so this must be called before the instruction
  // pointer moves.
  const auto it = ids.find(instruction_pointer);
  if (it == ids.end()) return std::nullopt;
  return it->second;
}

StepResult VMState::assert_() {
  // Peeks first, so that the state in an error still has the failing word on the stack.
  const BFieldElement actual = op_stack.peek_at(0);
  if (!actual.is_one()) {
    return tl::unexpected(IE(
        IE::AssertionFailed{AssertionError{BFieldElement::one(), actual, assertion_error_id()}}));
  }
  VM_TRY_POP(ignored);
  (void)ignored;
  instruction_pointer += 1;
  return CoProcessorCalls();
}

StepResult VMState::assert_vector() {
  // Compares st0 to st4 with st5 to st9 and reports the first index that differs. On success one
  // copy is popped and the other stays.
  for (std::size_t i = 0; i < Digest::kLen; ++i) {
    const BFieldElement expected = op_stack.peek_at(i);
    const BFieldElement actual = op_stack.peek_at(i + Digest::kLen);
    if (expected != actual) {
      return tl::unexpected(
          IE(IE::VectorAssertionFailed{i, AssertionError{expected, actual, assertion_error_id()}}));
    }
  }
  VM_TRY(ignored, op_stack.pop_multiple<Digest::kLen>());
  (void)ignored;
  instruction_pointer += 1;
  return CoProcessorCalls();
}

// ---- Hashing --------------------------------------------------------------------------

StepResult VMState::hash() {
  VM_TRY(words, op_stack.pop_multiple<Tip5::kRate>());
  Tip5 tip5 = Tip5::new_fixed_length();
  std::copy(words.begin(), words.end(), tip5.state.begin());
  CoProcessorCalls calls;
  // The permutation has to come before push_digest_words, which would otherwise push input words
  // back.
  calls.push_back(traced_permutation(tip5, InstructionKind::Hash));
  push_digest_words(op_stack, tip5);
  instruction_pointer += 1;
  return calls;
}

CoProcessorCalls VMState::sponge_init() {
  sponge = Tip5::new_variable_length();
  instruction_pointer += 1;
  CoProcessorCalls calls;
  calls.push_back(SpongeReset{});
  return calls;
}

StepResult VMState::sponge_absorb() {
  if (!sponge) return tl::unexpected(IE(IE::SpongeNotInitialized{}));
  VM_TRY(words, op_stack.pop_multiple<Tip5::kRate>());
  // Absorbing overwrites the rate words instead of adding to them; the words behind them carry the
  // effect of earlier input.
  std::copy(words.begin(), words.end(), sponge->state.begin());
  CoProcessorCalls calls;
  calls.push_back(traced_permutation(*sponge, InstructionKind::SpongeAbsorb));
  instruction_pointer += 1;
  return calls;
}

StepResult VMState::sponge_absorb_mem() {
  if (!sponge) return tl::unexpected(IE(IE::SpongeNotInitialized{}));
  ram_calls.clear();
  VM_TRY_POP(address);
  std::array<BFieldElement, Tip5::kRate> words;
  // The first four of these words replace stack words below, and the row written before the step
  // shows the remaining six as hv0 to hv5.
  for (std::size_t k = 0; k < Tip5::kRate; ++k) words[k] = ram_read(address + BFieldElement(k));
  // The words that were st1..st4 are now st0..st3.
  for (std::size_t k = 0; k < 4; ++k) op_stack.at(k) = words[k];
  op_stack.push(address + BFieldElement(Tip5::kRate));
  std::copy(words.begin(), words.end(), sponge->state.begin());
  CoProcessorCalls calls = stop_recording_ram_calls();
  calls.push_back(traced_permutation(*sponge, InstructionKind::SpongeAbsorb));
  instruction_pointer += 1;
  return calls;
}

StepResult VMState::sponge_squeeze() {
  if (!sponge) return tl::unexpected(IE(IE::SpongeNotInitialized{}));
  // Pushes what the state holds now and permutes afterwards, so the next squeeze meets a new
  // state. Word 0 ends in st0.
  for (std::size_t k = Tip5::kRate; k-- > 0;) op_stack.push(sponge->state[k]);
  CoProcessorCalls calls;
  calls.push_back(traced_permutation(*sponge, InstructionKind::SpongeSqueeze));
  instruction_pointer += 1;
  return calls;
}

StepResult VMState::merkle_step_non_determinism() {
  // merkle_step checks the index again; this test comes first so that a bad index consumes no
  // digest.
  VM_TRY(index, u32_at(op_stack, 5));
  (void)index;
  if (secret_digests.empty()) return tl::unexpected(IE(IE::EmptySecretDigestInput{}));
  const Digest sibling = secret_digests.front();
  secret_digests.pop_front();
  return merkle_step(sibling);
}

StepResult VMState::merkle_step_mem() {
  VM_TRY(index, u32_at(op_stack, 5));
  (void)index;
  ram_calls.clear();
  const BFieldElement address = op_stack.peek_at(7);
  Digest sibling;
  for (std::size_t k = 0; k < Digest::kLen; ++k) {
    sibling.values[k] = ram_read(address + BFieldElement(k));
  }
  // merkle_step pops five words and pushes five, so st7 is the same slot before and after it.
  op_stack.at(7) = address + BFieldElement(Digest::kLen);
  StepResult calls = merkle_step(sibling);
  // Here the RAM calls follow the hash and u32 calls, while sponge_absorb_mem puts them first.
  if (calls) calls->append(stop_recording_ram_calls());
  return calls;
}

// Hashes the node in st0 to st4 with its sibling and replaces it by the parent. The low bit of the
// index says which side the node is on: 6 is even, so the node goes left and the parent index is
// 3; 5 is odd, so the sibling goes left and the parent index is 2.
StepResult VMState::merkle_step(const Digest& sibling) {
  VM_TRY(index, u32_at(op_stack, 5));
  VM_TRY(current, op_stack.pop_multiple<Digest::kLen>());
  Tip5 tip5 = Tip5::new_fixed_length();
  const bool is_left_child = (index & 1) == 0;
  std::copy(current.begin(), current.end(),
            tip5.state.begin() + (is_left_child ? 0 : Digest::kLen));
  std::copy(sibling.values.begin(), sibling.values.end(),
            tip5.state.begin() + (is_left_child ? Digest::kLen : 0));
  CoProcessorCalls calls;
  calls.push_back(traced_permutation(tip5, InstructionKind::Hash));
  push_digest_words(op_stack, tip5);
  const uint32_t parent_index = index >> 1;
  op_stack.at(5) = BFieldElement(parent_index);
  calls.push_back(
      u32_call(InstructionKind::Split, BFieldElement(index), BFieldElement(parent_index)));
  instruction_pointer += 1;
  return calls;
}

// ---- Base-field arithmetic ------------------------------------------------------------

StepResult VMState::add() {
  VM_TRY_POP(a);
  VM_TRY_POP(b);
  op_stack.push(a + b);
  instruction_pointer += 1;
  return CoProcessorCalls();
}

CoProcessorCalls VMState::addi(BFieldElement x) {
  op_stack.at(0) += x;
  instruction_pointer += 2;
  return CoProcessorCalls();
}

StepResult VMState::mul() {
  VM_TRY_POP(a);
  VM_TRY_POP(b);
  op_stack.push(a * b);
  instruction_pointer += 1;
  return CoProcessorCalls();
}

StepResult VMState::invert() {
  // Zero is rejected while it is still on the stack, so the error state shows it.
  if (op_stack.peek_at(0).is_zero()) return tl::unexpected(IE(IE::InverseOfZero{}));
  VM_TRY_POP(a);
  op_stack.push(a.inverse());
  instruction_pointer += 1;
  return CoProcessorCalls();
}

StepResult VMState::eq() {
  VM_TRY_POP(a);
  VM_TRY_POP(b);
  op_stack.push(BFieldElement(a == b ? 1 : 0));
  instruction_pointer += 1;
  return CoProcessorCalls();
}

// ---- u32 instructions -----------------------------------------------------------------

StepResult VMState::split() {
  VM_TRY_POP(x);
  const uint64_t v = x.value();
  // For 2^32 + 5 this gives hi 1 and lo 5; lo ends in st0 because it is pushed last.
  const BFieldElement hi(v >> 32), lo(v & 0xFFFF'FFFFull);
  op_stack.push(hi);
  op_stack.push(lo);
  CoProcessorCalls calls;
  calls.push_back(u32_call(InstructionKind::Split, lo, hi));
  instruction_pointer += 1;
  return calls;
}

namespace {

// Checks st0 and st1 for u32 words, in this order.
tl::expected<std::pair<uint32_t, uint32_t>, IE> two_u32_operands(const OpStack& stack) {
  VM_TRY(a, u32_at(stack, 0));
  VM_TRY(b, u32_at(stack, 1));
  return std::pair{a, b};
}

}  // namespace

// Shared by lt, and, and xor, with a from st0 and b from st1. table_kind selects the u32-table
// entry and may differ from the instruction, as it does for xor. Both operands are checked before
// either is popped, so an error leaves the stack as it was.
template <typename Result>
StepResult VMState::u32_binary(InstructionKind table_kind, Result result) {
  VM_TRY(operands, two_u32_operands(op_stack));
  const auto [a, b] = operands;
  (void)op_stack.pop();
  (void)op_stack.pop();
  op_stack.push(BFieldElement(result(a, b)));
  CoProcessorCalls calls;
  calls.push_back(u32_call(table_kind, BFieldElement(a), BFieldElement(b)));
  instruction_pointer += 1;
  return calls;
}

StepResult VMState::lt() {
  return u32_binary(InstructionKind::Lt, [](uint32_t a, uint32_t b) { return a < b ? 1 : 0; });
}

StepResult VMState::and_() {
  return u32_binary(InstructionKind::And, [](uint32_t a, uint32_t b) { return a & b; });
}

// The u32 table derives xor from and: a ^ b = a + b - 2 (a & b).
StepResult VMState::xor_() {
  // For 6 and 3 the logged and gives 2, and 6 + 3 - 4 = 5 is the word pushed.
  return u32_binary(InstructionKind::And, [](uint32_t a, uint32_t b) { return a ^ b; });
}

StepResult VMState::log_2_floor() {
  VM_TRY(x, u32_at(op_stack, 0));
  // countl_zero of 0 is 32, which would make the result below -1.
  if (x == 0) return tl::unexpected(IE(IE::LogarithmOfZero{}));
  (void)op_stack.pop();
  // 10 has 28 leading zeros as a 32-bit word, so the result is 3.
  op_stack.push(BFieldElement(31 - std::countl_zero(x)));
  CoProcessorCalls calls;
  calls.push_back(u32_call(InstructionKind::Log2Floor, BFieldElement(x), BFieldElement()));
  instruction_pointer += 1;
  return calls;
}

StepResult VMState::pow() {
  // Only the exponent in st1 must be a u32; the base in st0 may be any field element.
  VM_TRY(exponent, u32_at(op_stack, 1));
  VM_TRY_POP(base);
  (void)op_stack.pop();
  op_stack.push(base.mod_pow_u64(exponent));
  CoProcessorCalls calls;
  calls.push_back(u32_call(InstructionKind::Pow, base, BFieldElement(exponent)));
  instruction_pointer += 1;
  return calls;
}

StepResult VMState::div_mod() {
  VM_TRY(operands, two_u32_operands(op_stack));
  const auto [numerator, denominator] = operands;
  if (denominator == 0) return tl::unexpected(IE(IE::DivisionByZero{}));
  (void)op_stack.pop();
  (void)op_stack.pop();
  const uint32_t quotient = numerator / denominator;
  const uint32_t remainder = numerator % denominator;
  op_stack.push(BFieldElement(quotient));
  op_stack.push(BFieldElement(remainder));
  CoProcessorCalls calls;
  // Two u32 entries describe the division: for 17 by 5, with quotient 3 and remainder 2, they are
  // Lt on 2 and 5 and Split on 17 and 3. The remainder is left in st0, the quotient in st1.
  calls.push_back(
      u32_call(InstructionKind::Lt, BFieldElement(remainder), BFieldElement(denominator)));
  calls.push_back(
      u32_call(InstructionKind::Split, BFieldElement(numerator), BFieldElement(quotient)));
  instruction_pointer += 1;
  return calls;
}

StepResult VMState::pop_count() {
  VM_TRY(x, u32_at(op_stack, 0));
  (void)op_stack.pop();
  op_stack.push(BFieldElement(std::popcount(x)));
  CoProcessorCalls calls;
  // The instruction has one operand, so the right side of the entry is zero.
  calls.push_back(u32_call(InstructionKind::PopCount, BFieldElement(x), BFieldElement()));
  instruction_pointer += 1;
  return calls;
}

// ---- Extension-field instructions -----------------------------------------------------

StepResult VMState::xx_add() {
  VM_TRY(x, op_stack.pop_extension_field_element());
  VM_TRY(y, op_stack.pop_extension_field_element());
  op_stack.push_extension_field_element(x + y);
  instruction_pointer += 1;
  return CoProcessorCalls();
}

StepResult VMState::xx_mul() {
  VM_TRY(x, op_stack.pop_extension_field_element());
  VM_TRY(y, op_stack.pop_extension_field_element());
  op_stack.push_extension_field_element(x * y);
  instruction_pointer += 1;
  return CoProcessorCalls();
}

StepResult VMState::x_invert() {
  // An extension-field element is zero only when its three coefficients are, so one nonzero word
  // is enough to go on.
  if (op_stack.peek_at(0).is_zero() && op_stack.peek_at(1).is_zero() &&
      op_stack.peek_at(2).is_zero()) {
    return tl::unexpected(IE(IE::InverseOfZero{}));
  }
  VM_TRY(x, op_stack.pop_extension_field_element());
  op_stack.push_extension_field_element(x.inverse());
  instruction_pointer += 1;
  return CoProcessorCalls();
}

StepResult VMState::xb_mul() {
  VM_TRY_POP(scalar);
  VM_TRY(x, op_stack.pop_extension_field_element());
  op_stack.push_extension_field_element(x * scalar);
  instruction_pointer += 1;
  return CoProcessorCalls();
}

StepResult VMState::xx_dot_step() {
  ram_calls.clear();
  VM_TRY_POP(lhs_pointer);
  VM_TRY_POP(rhs_pointer);
  XFieldElement lhs, rhs;
  // The two operands are read in turn, so the RAM log alternates: lhs 0, rhs 0, lhs 1 and so on.
  for (std::size_t k = 0; k < 3; ++k) {
    lhs.coefficients[k] = ram_read(lhs_pointer + BFieldElement(k));
    rhs.coefficients[k] = ram_read(rhs_pointer + BFieldElement(k));
  }
  VM_TRY(accumulator, op_stack.pop_extension_field_element());
  op_stack.push_extension_field_element(accumulator + lhs * rhs);
  // Pushed in the reverse order of the pops, so both pointers return to their registers, ready for
  // the next element.
  op_stack.push(rhs_pointer + BFieldElement(3));
  op_stack.push(lhs_pointer + BFieldElement(3));
  instruction_pointer += 1;
  return stop_recording_ram_calls();
}

StepResult VMState::xb_dot_step() {
  ram_calls.clear();
  VM_TRY_POP(lhs_pointer);
  VM_TRY_POP(rhs_pointer);
  const BFieldElement lhs = ram_read(lhs_pointer);
  XFieldElement rhs;
  for (std::size_t k = 0; k < 3; ++k)
    rhs.coefficients[k] = ram_read(rhs_pointer + BFieldElement(k));
  VM_TRY(accumulator, op_stack.pop_extension_field_element());
  op_stack.push_extension_field_element(accumulator + rhs * lhs);
  op_stack.push(rhs_pointer + BFieldElement(3));
  // One word was read on this side and three on the other, so the pointers advance by 1 and 3.
  op_stack.push(lhs_pointer + BFieldElement(1));
  instruction_pointer += 1;
  return stop_recording_ram_calls();
}

// ---- Processor row --------------------------------------------------------------------

ProcessorRow VMState::to_processor_row() const {
  ProcessorRow row;
  write_processor_row(row);
  return row;
}

void VMState::write_processor_row(std::span<BFieldElement, kProcessorRowWidth> row) const {
  // inverse_or_zero keeps a zero operand at zero, the same result that the run loop gets by
  // skipping such rows.
  if (write_processor_row_uninverted(row)) row[kHv0Column] = row[kHv0Column].inverse_or_zero();
}

// Fills the row from the state before the step and returns whether hv0 holds an operand still to
// be inverted. The caller has to finish it, singly as write_processor_row does or in one batch for
// a whole run. RAM is read with ram_peek and the inputs stay in place, so writing a row has no
// effect on the run.
bool VMState::write_processor_row_uninverted(
    std::span<BFieldElement, kProcessorRowWidth> row) const {
  LUMERA_CHECK(op_stack.len() >= kNumRegisters,
               "unrecoverable internal error: Orvik VM's stack is too shallow");
  using K = InstructionKind;
  const bool inside = instruction_pointer < program.len();
  // Outside the program, as after a halt at the very end, the row shows nop's opcode and nia stays
  // zero.
  const Instruction instruction =
      inside ? program.instructions[instruction_pointer] : Instruction(K::Nop);

  BFieldElement nia;
  if (inside) {
    // nia is the argument if there is one, otherwise the opcode of the following instruction, or
    // one when the program ends there.
    if (const std::optional<BFieldElement> arg = instruction.arg()) {
      nia = *arg;
    } else {
      const std::size_t next = instruction_pointer + instruction.size();
      nia = next < program.len() ? opcode_words(program.instructions[next]).opcode
                                 : BFieldElement::one();
    }
  }

  const auto cell = [&](Col c) -> BFieldElement& { return row[local_index(c)]; };
  cell(Col::Clock) = BFieldElement(cycle_count);
  cell(Col::IsPadding) = BFieldElement();
  // Keeps the low 32 bits, because a jump destination can be a larger field element.
  cell(Col::InstructionPointer) = BFieldElement(instruction_pointer & 0xFFFF'FFFFull);
  const OpcodeWords& words = opcode_words(instruction);
  cell(Col::CurrentInstruction) = words.opcode;
  cell(Col::NextInstructionOrArgument) = nia;
  for (std::size_t k = 0; k < 7; ++k) cell(shifted(Col::InstructionBit0, k)) = words.bits[k];
  cell(Col::JumpStackPointer) = BFieldElement(jump_stack.size());
  cell(Col::JumpStackOrigin) = jump_stack.empty() ? BFieldElement() : jump_stack.back().first;
  cell(Col::JumpStackDestination) = jump_stack.empty() ? BFieldElement() : jump_stack.back().second;
  const BFieldElement* top = op_stack.stack.data() + op_stack.len() - 1;
  for (std::size_t i = 0; i < kNumRegisters; ++i) {
    cell(shifted(Col::StackRegister0, i)) = *(top - i);
  }
  cell(Col::OpStackPointer) = op_stack.pointer();

  std::array<BFieldElement, 6> hv{};
  bool hv0_uninverted = false;
  const auto st = [&](std::size_t i) { return op_stack.peek_at(i); };
  const auto bits_of = [&](uint64_t n) {
    // Lowest bit first: 5 gives 1, 0, 1, 0 in hv0 to hv3.
    for (std::size_t k = 0; k < 4; ++k) hv[k] = kBits[(n >> k) & 1];
  };
  if (inside) {
    switch (instruction.kind()) {
      case K::Pop:
      case K::Divine:
      case K::ReadMem:
      case K::WriteMem:
      case K::ReadIo:
      case K::WriteIo: bits_of(word_count_value(instruction.word_count())); break;
      case K::Pick:
      case K::Place:
      case K::Dup:
      case K::Swap: bits_of(stack_register_index(instruction.stack_register())); break;
      case K::Skiz: {
        // Splits nia so that it equals hv1 + 2 hv2 + 8 hv3 + 32 hv4 + 128 hv5. For 10 these are 0,
        // 1, 1, 0, 0, since 2 + 8 = 10.
        const uint64_t x = nia.value();
        hv[0] = st(0);
        hv0_uninverted = true;
        hv[1] = BFieldElement(x % 2);
        hv[2] = BFieldElement((x >> 1) % 4);
        hv[3] = BFieldElement((x >> 3) % 4);
        hv[4] = BFieldElement((x >> 5) % 4);
        hv[5] = BFieldElement(x >> 7);
        break;
      }
      case K::RecurseOrReturn:
        // Zero exactly when the instruction returns.
        hv[0] = st(6) - st(5);
        hv0_uninverted = true;
        break;
      case K::Eq:
        // Zero exactly when eq pushes 1.
        hv[0] = st(1) - st(0);
        hv0_uninverted = true;
        break;
      case K::Split: {
        const uint64_t v = st(0).value();
        const uint64_t lo = v & 0xFFFF'FFFFull, hi = v >> 32;
        // With lo zero the operand is left at zero, and hv0 stays zero. For st0 = 5, lo is 5 and
        // hi is 0, so the operand is -(2^32 - 1).
        if (lo != 0) hv[0] = BFieldElement(hi) - BFieldElement(0xFFFF'FFFFull);
        hv0_uninverted = true;
        break;
      }
      case K::SpongeAbsorbMem:
        for (std::size_t k = 0; k < 6; ++k) hv[k] = ram_peek(st(0) + BFieldElement(4 + k));
        break;
      case K::MerkleStep:
        // With no digest left the step is going to fail, but its row is written first and shows
        // zeros here.
        if (!secret_digests.empty()) {
          for (std::size_t k = 0; k < Digest::kLen; ++k) hv[k] = secret_digests.front().values[k];
        }
        // 1 for a right child, from the same bit that merkle_step uses to choose the side.
        hv[5] = BFieldElement(st(5).value() % 2);
        break;
      case K::MerkleStepMem:
        for (std::size_t k = 0; k < Digest::kLen; ++k) hv[k] = ram_peek(st(7) + BFieldElement(k));
        hv[5] = BFieldElement(st(5).value() % 2);
        break;
      case K::XxDotStep:
        for (std::size_t k = 0; k < 3; ++k) {
          hv[k] = ram_peek(st(0) + BFieldElement(k));
          hv[3 + k] = ram_peek(st(1) + BFieldElement(k));
        }
        break;
      case K::XbDotStep:
        hv[0] = ram_peek(st(0));
        // lhs takes a single word, so rhs starts at hv1; hv4 and hv5 stay zero.
        for (std::size_t k = 0; k < 3; ++k) hv[1 + k] = ram_peek(st(1) + BFieldElement(k));
        break;
      default: break;
    }
  }
  std::copy(hv.begin(), hv.end(), row.begin() + kHv0Column);
  cell(Col::ClockJumpDifferenceLookupMultiplicity) = BFieldElement();
  return hv0_uninverted;
}

#undef VM_TRY_POP
#undef VM_TRY

}  // namespace orvik_vm::vm
