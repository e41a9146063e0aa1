// Running generated code on the VM by itself: a snippet's isolated-run program, or any listing,
// with chosen words pushed onto the VM's initial stack. Serves tests and checks of snippets.
// Thread-safe: every run builds its own program and state.
#pragma once

#include <tl/expected.hpp>

#include <optional>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"
#include "orvik_isa/instruction/labelled_instruction.h"
#include "orvik_vm/vm/vm_error.h"
#include "orvik_vm/vm/vm_state.h"

namespace oasm_lib::traits::basic_snippet {

using orvik_vm::vm::NonDeterminism;
using orvik_vm::vm::VMError;
using orvik_vm::vm::VMState;

// Assembles `code` and runs it from address 0 until halt. The initial stack is the VM's own
// (the program digest and eleven zeros, 16 words) with `stack_inputs` pushed on top, the last
// word on top. Returns the final state, or the error of the failing step.
// REQUIRES: `code` assembles (Panic otherwise: duplicate or missing labels).
[[nodiscard]] tl::expected<VMState, VMError> run_code(std::span<const LabelledInstruction> code,
                                                      std::span<const BFieldElement> stack_inputs,
                                                      std::vector<BFieldElement> public_input = {},
                                                      NonDeterminism non_determinism = {});

// run_code of the snippet's link_for_isolated_run(): the words above the first 16 of the
// final stack are the snippet's outputs (for a snippet that keeps the stack below its
// inputs untouched).
[[nodiscard]] tl::expected<VMState, VMError> run_isolated(
    const BasicSnippet& snippet, std::span<const BFieldElement> stack_inputs,
    std::vector<BFieldElement> public_input = {}, NonDeterminism non_determinism = {});

// The words of a final state above the VM's initial 16, the top last: the outputs of a run
// above. Empty for a stack below 16 words.
[[nodiscard]] std::vector<BFieldElement> outputs(const VMState& state);

// The error id of a failed assert or assert_vector; absent for any other error.
[[nodiscard]] std::optional<__int128> failed_assertion_id(const VMError& error);

}  // namespace oasm_lib::traits::basic_snippet
