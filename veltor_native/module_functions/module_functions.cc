/*
 * Supplies two fixed texts and a VM self-test that parses a program, steps it until it halts and
 * formats the first output or the error.
 */
#include "veltor_native/module_functions/module_functions.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "orvik_isa/parser/parser.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/vm/vm_error.h"
#include "orvik_vm/vm/vm_state.h"

namespace veltor_native::module_functions {

std::string init_native_module() { return "🌊 Veltor Orvik VM Module - Ready!"; }

std::string get_version() { return "0.1.0"; }

std::string quick_vm_test(std::string_view code) {
  const orvik_isa::program::Program program(orvik_isa::parser::parse_or_panic(code));
  orvik_vm::vm::VMState state(program, {}, {});
  // Each step either advances the state or ends the run with an error; a program that loops
  // forever would keep this from returning.
  while (!state.halting) {
    auto step = state.step();
    if (!step) {
      // The error takes its own copy of the state, so its text can describe the machine where it
      // stopped.
      const orvik_vm::vm::VMError error{std::move(step.error()),
                                        std::make_unique<orvik_vm::vm::VMState>(state)};
      return fmt::format("❌ Quick Test Failed: {}", error.to_string());
    }
  }
  const lumera::math::BFieldElement first =
      state.public_output.empty() ? lumera::math::BFieldElement() : state.public_output.front();
  // The sum in the text is fixed; only the result depends on `code`.
  return fmt::format("✅ Quick Test: 10 + 20 = {}", first.to_string());
}

std::string quick_vm_test_default() { return quick_vm_test(kQuickVmTestCode); }

}  // namespace veltor_native::module_functions
