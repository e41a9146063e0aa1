/*
 * Drives a VMState from its first instruction to halt and records the trace on the way. Each pass
 * of the loop writes the processor row of the state as it stands, steps the state, and then files
 * the co-processor calls that the step returned. Rows go in with hv0 not yet inverted, and one
 * batch inversion after the loop completes them. The entry points without a row limit are wrappers
 * around the loop that takes one.
 */
#include "orvik_vm/vm/vm.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "lumera/panic.h"

namespace orvik_vm::vm {
namespace {

// Takes the state by move, so the caller must return right after and not touch it again.
VMError make_error(InstructionError source, VMState&& state) {
  return VMError{std::move(source), std::make_unique<VMState>(std::move(state))};
}

// Replaces hv0 of the given rows (all nonzero) by its inverse, with one field inversion.
void invert_helper_variables(aet::Table& rows, const std::vector<std::size_t>& row_indices) {
  if (row_indices.empty()) return;
  std::vector<BFieldElement> operands;
  operands.reserve(row_indices.size());
  for (const std::size_t r : row_indices) operands.push_back(rows.at(r, VMState::kHv0Column));
  const std::vector<BFieldElement> inverses = lumera::math::batch_inversion(std::move(operands));
  for (std::size_t i = 0; i < row_indices.size(); ++i) {
    rows.at(row_indices[i], VMState::kHv0Column) = inverses[i];
  }
}

}  // namespace

tl::expected<TracedRun, VMError> VM::trace_execution(Program program,
                                                     std::vector<BFieldElement> public_input,
                                                     NonDeterminism non_determinism) {
  auto run = trace_execution_of_state(
      VMState(std::move(program), std::move(public_input), std::move(non_determinism)));
  if (!run) return tl::unexpected(std::move(run.error()));
  return TracedRun{std::move(run->trace), std::move(run->final_state.public_output)};
}

tl::expected<TracedStateRun, VMError> VM::trace_execution_of_state(VMState state) {
  auto run = trace_execution_of_state_within(std::move(state), SIZE_MAX);
  if (!run) return tl::unexpected(std::move(run.error()));
  LUMERA_CHECK(run->has_value(), "a run without a row limit stopped at one");
  return std::move(**run);
}

tl::expected<std::optional<TracedStateRun>, VMError> VM::trace_execution_of_state_within(
    VMState state, std::size_t max_processor_rows) {
  AlgebraicExecutionTrace trace(state.program);
  trace.record_program_hash();
  // Rows whose hv0 still holds the operand of its inverse; inverted together at the end.
  std::vector<std::size_t> uninverted_rows;
  while (!state.halting) {
    const std::size_t row_idx = trace.processor_trace.n_rows();
    // A run whose halt fills row number max_processor_rows has already left the loop, so exactly
    // that many rows still count as within the limit.
    if (row_idx == max_processor_rows) return std::nullopt;
    if (state.instruction_pointer >= state.program.len()) {
      return tl::unexpected(
          make_error(InstructionError::InstructionPointerOverflow{}, std::move(state)));
    }
    ++trace.instruction_multiplicities[state.instruction_pointer];
    const auto row = trace.processor_trace.append_row_for_writing().first<kProcessorRowWidth>();
    // The row is written before the step, which uses up stack words and secret input that its
    // columns show. A zero operand has no inverse, so it stays zero and is left out.
    if (state.write_processor_row_uninverted(row) && !row[VMState::kHv0Column].is_zero()) {
      uninverted_rows.push_back(row_idx);
    }
    StepResult calls = state.step();
    if (!calls) return tl::unexpected(make_error(std::move(calls.error()), std::move(state)));
    for (const CoProcessorCall& call : *calls) trace.record_co_processor_call(call);
  }
  invert_helper_variables(trace.processor_trace, uninverted_rows);
  return TracedStateRun{std::move(trace), std::move(state)};
}

}  // namespace orvik_vm::vm
