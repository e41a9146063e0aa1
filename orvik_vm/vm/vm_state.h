// VMState: the complete state of one run of the Orvik VM, the instruction handlers that
// change it, and the step function. A state is used by one thread at a time.
#pragma once

#include <tl/expected.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/tip5/tip5.h"
#include "orvik_air/table/table_column.h"
#include "orvik_isa/instruction/instruction.h"
#include "orvik_isa/op_stack/op_stack.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/aet/co_processor_call.h"

namespace orvik_vm::vm {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using lumera::tip5::Digest;
using lumera::tip5::Tip5;
using orvik_isa::instruction::Instruction;
using orvik_isa::instruction::InstructionError;
using orvik_isa::instruction::StackRegister;
using orvik_isa::instruction::WordCount;
using orvik_isa::op_stack::OpStack;
using orvik_isa::op_stack::UnderflowIO;
using orvik_isa::program::Program;

// The side events a step hands to the execution trace.
using aet::CoProcessorCall;
using aet::CoProcessorCalls;
using aet::OpStackCall;
using aet::OpStackEntry;
using aet::PermutationTrace;
using aet::PermutationTraceCall;
using aet::RamCall;
using aet::RamTableCall;
using aet::SpongeReset;
using aet::U32Call;
using aet::U32Entry;
using aet::U32EntryHash;

struct BFieldElementHash {
  [[nodiscard]] std::size_t operator()(BFieldElement e) const {
    const uint64_t h = e.raw() * 0x9E37'79B9'7F4A'7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

// The VM's memory: an address that is not a key holds 0.
using Ram = std::unordered_map<BFieldElement, BFieldElement, BFieldElementHash>;

// The secret input of a run.
struct NonDeterminism {
  std::vector<BFieldElement> individual_tokens;  // read by divine, front first
  std::vector<Digest> digests;                   // taken by merkle_step, front first
  Ram ram;                                       // the initial memory
};

// The number of columns of a processor row: the processor table's main width.
inline constexpr std::size_t kProcessorRowWidth =
    orvik_air::table::kColumnCount<orvik_air::table::ProcessorMainColumn>;
using ProcessorRow = std::array<BFieldElement, kProcessorRowWidth>;

using StepResult = tl::expected<CoProcessorCalls, InstructionError>;

class VMState {
 public:
  // The initial state: the program's digest in st11 (word 0) to st15 (word 4), zeros in
  // st0..st10, clock and instruction pointer 0, no sponge. Takes over the arguments.
  VMState(Program program, std::vector<BFieldElement> public_input, NonDeterminism non_determinism);

  Program program;
  std::deque<BFieldElement> public_input;
  std::vector<BFieldElement> public_output;
  std::deque<BFieldElement> secret_individual_tokens;
  std::deque<Digest> secret_digests;
  Ram ram;
  // Memory accesses of the instruction being executed.
  std::vector<RamTableCall> ram_calls;
  OpStack op_stack;
  // Pending calls as (return address, destination), top last.
  std::vector<std::pair<BFieldElement, BFieldElement>> jump_stack;
  uint32_t cycle_count = 0;
  std::size_t instruction_pointer = 0;
  std::optional<Tip5> sponge;
  bool halting = false;

  // Executes one instruction: MachineHalted after halt, InstructionPointerOverflow outside
  // the program, OpStackError(TooShallow) when the instruction would leave fewer than 16
  // words (nothing changes on these three), else the instruction's own error. On success
  // the calls are the instruction's, then its operational-stack entries, and the clock
  // advances.
  [[nodiscard]] StepResult step();

  // The processor row of the current state (before its instruction executes). Panics
  // "unrecoverable internal error: Orvik VM's stack is too shallow" below 16 words.
  [[nodiscard]] ProcessorRow to_processor_row() const;
  // The same row, written into `row`.
  void write_processor_row(std::span<BFieldElement, kProcessorRowWidth> row) const;
  // As write_processor_row, except that when the result is true, hv0 holds the operand x
  // whose inv0(x) belongs there; a run batches these inversions.
  [[nodiscard]] bool write_processor_row_uninverted(
      std::span<BFieldElement, kProcessorRowWidth> row) const;
  // The column of hv0.
  static constexpr std::size_t kHv0Column =
      orvik_air::table::local_index(orvik_air::table::ProcessorMainColumn::HelperVariable0);

  // The instruction at the instruction pointer, or InstructionPointerOverflow.
  [[nodiscard]] tl::expected<Instruction, InstructionError> current_instruction() const;

  // The value at `address` (0 when absent); the read is appended to ram_calls.
  [[nodiscard]] BFieldElement ram_read(BFieldElement address);
  // Empties ram_calls into a list of Ram calls, in order.
  [[nodiscard]] CoProcessorCalls stop_recording_ram_calls();

  // Field by field; sponges compare by their state words.
  friend bool operator==(const VMState& a, const VMState& b);

 private:
  [[nodiscard]] StepResult execute(const Instruction& instruction);

  // Instruction handlers, named after their mnemonics (`assert_`, `and_` and `xor_` because
  // the plain names are C++ tokens). Only `step` runs them, after its checks have passed.
  [[nodiscard]] StepResult pop(WordCount n);
  [[nodiscard]] StepResult divine(WordCount n);
  [[nodiscard]] CoProcessorCalls pick(StackRegister i);
  [[nodiscard]] StepResult place(StackRegister i);
  [[nodiscard]] CoProcessorCalls dup(StackRegister i);
  [[nodiscard]] CoProcessorCalls swap(StackRegister i);
  [[nodiscard]] StepResult skiz();
  [[nodiscard]] CoProcessorCalls call(BFieldElement destination);
  [[nodiscard]] StepResult return_from_call();
  [[nodiscard]] StepResult recurse_or_return();
  [[nodiscard]] StepResult assert_();
  [[nodiscard]] StepResult assert_vector();
  [[nodiscard]] StepResult read_mem(WordCount n);
  [[nodiscard]] StepResult write_mem(WordCount n);
  [[nodiscard]] StepResult hash();
  [[nodiscard]] CoProcessorCalls sponge_init();
  [[nodiscard]] StepResult sponge_absorb();
  [[nodiscard]] StepResult sponge_absorb_mem();
  [[nodiscard]] StepResult sponge_squeeze();
  [[nodiscard]] StepResult add();
  [[nodiscard]] CoProcessorCalls addi(BFieldElement x);
  [[nodiscard]] StepResult mul();
  [[nodiscard]] StepResult invert();
  [[nodiscard]] StepResult eq();
  [[nodiscard]] StepResult split();
  [[nodiscard]] StepResult lt();
  [[nodiscard]] StepResult and_();
  [[nodiscard]] StepResult xor_();
  [[nodiscard]] StepResult log_2_floor();
  [[nodiscard]] StepResult pow();
  [[nodiscard]] StepResult div_mod();
  [[nodiscard]] StepResult pop_count();
  [[nodiscard]] StepResult xx_add();
  [[nodiscard]] StepResult xx_mul();
  [[nodiscard]] StepResult x_invert();
  [[nodiscard]] StepResult xb_mul();
  [[nodiscard]] StepResult read_io(WordCount n);
  [[nodiscard]] StepResult write_io(WordCount n);
  [[nodiscard]] StepResult merkle_step_non_determinism();
  [[nodiscard]] StepResult merkle_step_mem();
  [[nodiscard]] StepResult xx_dot_step();
  [[nodiscard]] StepResult xb_dot_step();

  // The Merkle step shared by both variants: hashes the current digest (st0..st4) with
  // `sibling` in the order that the node index st5 selects, and halves the index.
  [[nodiscard]] StepResult merkle_step(const Digest& sibling);

  // lt, and and xor: st0 and st1, both u32 words, become result(st0, st1), and the u32 table
  // gets the entry `table_kind` on (st0, st1).
  template <typename Result>
  [[nodiscard]] StepResult u32_binary(orvik_isa::instruction::InstructionKind table_kind,
                                      Result result);

  [[nodiscard]] std::optional<__int128> assertion_error_id() const;
  void append_op_stack_entries(CoProcessorCalls& calls);
  void ram_write(BFieldElement address, BFieldElement value);
  [[nodiscard]] BFieldElement ram_peek(BFieldElement address) const;
};

}  // namespace orvik_vm::vm
