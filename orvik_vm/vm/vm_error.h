// VMError, the error of a failed run, and the text forms of it and of the machine state
// (a fixed-width box drawing of the registers, helper variables, sponge and jump stack).
// Plain values.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "orvik_isa/instruction/instruction.h"
#include "orvik_vm/vm/vm_state.h"

namespace orvik_vm::vm {

// The instruction error of the failing step and the machine state when it was detected.
struct VMError {
  orvik_isa::instruction::InstructionError source;
  std::unique_ptr<VMState> vm_state;

  // "VM error: <error>\nVM state:\n<state display>\n".
  [[nodiscard]] std::string to_string() const;
};

// The box drawing of `state`: every line ends with "\n" and, from the fourth line on, is
// 107 characters wide. Reads the state only.
[[nodiscard]] std::string vm_state_to_string(const VMState& state);

std::ostream& operator<<(std::ostream& os, const VMError& error);

}  // namespace orvik_vm::vm
