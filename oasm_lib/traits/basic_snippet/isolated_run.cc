/*
 * Runs a listing on the VM with extra words on the initial stack and reads the result back.
 * run_isolated links a snippet and hands it to run_code, which returns the final state or the VM's
 * error; outputs and failed_assertion_id then pick the useful part from either.
 */
#include "oasm_lib/traits/basic_snippet/isolated_run.h"

#include "orvik_isa/instruction/instruction.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/vm/vm.h"

namespace oasm_lib::traits::basic_snippet {

tl::expected<VMState, VMError> run_code(std::span<const LabelledInstruction> code,
                                        std::span<const BFieldElement> stack_inputs,
                                        std::vector<BFieldElement> public_input,
                                        NonDeterminism non_determinism) {
  VMState state(orvik_isa::program::Program(code), std::move(public_input),
                std::move(non_determinism));
  // Starts from the stack the new state already has, so the inputs land above the VM's initial
  // words and do not replace them.
  std::vector<BFieldElement> stack = state.op_stack.stack;
  stack.insert(stack.end(), stack_inputs.begin(), stack_inputs.end());
  state.op_stack = orvik_isa::op_stack::OpStack(std::move(stack));
  auto run = orvik_vm::vm::VM::trace_execution_of_state(std::move(state));
  if (!run) return tl::unexpected(std::move(run.error()));
  return std::move(run->final_state);
}

tl::expected<VMState, VMError> run_isolated(const BasicSnippet& snippet,
                                            std::span<const BFieldElement> stack_inputs,
                                            std::vector<BFieldElement> public_input,
                                            NonDeterminism non_determinism) {
  // The linked program is a temporary that lives until run_code returns, so the span over it stays
  // valid throughout the run.
  return run_code(snippet.link_for_isolated_run(), stack_inputs, std::move(public_input),
                  std::move(non_determinism));
}

std::vector<BFieldElement> outputs(const VMState& state) {
  constexpr size_t kInitialStackSize = 16;
  const auto& stack = state.op_stack.stack;
  // Without this check, begin() + 16 would point past the end of a shorter stack.
  if (stack.size() < kInitialStackSize) return {};
  return {stack.begin() + kInitialStackSize, stack.end()};
}

std::optional<__int128> failed_assertion_id(const VMError& error) {
  using orvik_isa::instruction::InstructionError;
  // The alternative is tested first because std::get throws when the variant holds another one.
  if (error.source.holds<InstructionError::AssertionFailed>()) {
    return std::get<InstructionError::AssertionFailed>(error.source.value).error.id;
  }
  if (error.source.holds<InstructionError::VectorAssertionFailed>()) {
    return std::get<InstructionError::VectorAssertionFailed>(error.source.value).error.id;
  }
  return std::nullopt;
}

}  // namespace oasm_lib::traits::basic_snippet
