// VM: the run loop that executes a program to completion while recording its algebraic
// execution trace. A run works on the calling thread and shares nothing.
#pragma once

#include <tl/expected.hpp>

#include <cstddef>
#include <optional>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/vm/vm_error.h"
#include "orvik_vm/vm/vm_state.h"

namespace orvik_vm::vm {

using aet::AlgebraicExecutionTrace;

struct TracedRun {
  AlgebraicExecutionTrace trace;
  std::vector<BFieldElement> public_output;
};

struct TracedStateRun {
  AlgebraicExecutionTrace trace;
  VMState final_state;
};

struct VM {
  // Runs `program` on the inputs until halt; the trace and the public output, or the error
  // of the failing step with the state at that moment.
  [[nodiscard]] static tl::expected<TracedRun, VMError> trace_execution(
      Program program, std::vector<BFieldElement> public_input, NonDeterminism non_determinism);

  // Runs `state` until halt, recording the program-hash rows first and then one processor
  // row per step (the state before the step) with the step's side events.
  [[nodiscard]] static tl::expected<TracedStateRun, VMError> trace_execution_of_state(
      VMState state);

  // As trace_execution_of_state, but a run that has recorded `max_processor_rows` processor
  // rows without halting stops there, before its next step, and gives nullopt: its processor
  // table would be taller than that. A run that halts within the limit is the unbounded run.
  [[nodiscard]] static tl::expected<std::optional<TracedStateRun>, VMError>
  trace_execution_of_state_within(VMState state, std::size_t max_processor_rows);
};

}  // namespace orvik_vm::vm
