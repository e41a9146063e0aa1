// Test helpers for the memory, list and hashing snippets: linking a test program that calls
// snippets of one library, running it with chosen memory and sponge, and reading the results.
// Test-only.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/tip5/tip5.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "orvik_isa/instruction/instruction.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/error/vm_error.h"
#include "orvik_vm/vm/vm.h"
#include "orvik_vm/vm/vm_state.h"

namespace oasm_lib::list::test_util {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using lumera::tip5::Tip5;
using orvik_isa::instruction::InstructionError;
using orvik_isa::instruction::LabelledInstruction;
using orvik_vm::error::VMError;
using orvik_vm::vm::Ram;
using orvik_vm::vm::VMState;
using traits::basic_snippet::outputs;
using Words = std::vector<BFieldElement>;

inline constexpr uint64_t kP = BFieldElement::kP;

// The program `main` (assembly text calling labels of `library`, ending in halt) followed by
// every body of the library.
[[nodiscard]] inline std::vector<LabelledInstruction> link(std::string_view main,
                                                           const library::Library& library) {
  std::vector<LabelledInstruction> program = assembly::parse(main);
  for (const auto& body : library.all_external_dependencies()) {
    program.insert(program.end(), body.begin(), body.end());
  }
  return program;
}

struct RunSetup {
  Words stack;                 // pushed above the initial stack, the last word on top
  Ram ram;                     // the initial memory
  std::optional<Tip5> sponge;  // the sponge before the first instruction
};

[[nodiscard]] inline tl::expected<VMState, VMError> run(std::span<const LabelledInstruction> code,
                                                        RunSetup setup) {
  orvik_vm::vm::NonDeterminism non_determinism;
  non_determinism.ram = std::move(setup.ram);
  VMState state(orvik_isa::program::Program(code), {}, std::move(non_determinism));
  Words stack = state.op_stack.stack;
  stack.insert(stack.end(), setup.stack.begin(), setup.stack.end());
  state.op_stack = orvik_isa::op_stack::OpStack(std::move(stack));
  state.sponge = setup.sponge;
  auto traced = orvik_vm::vm::VM::trace_execution_of_state(std::move(state));
  if (!traced) return tl::unexpected(std::move(traced.error()));
  return std::move(traced->final_state);
}

[[nodiscard]] inline BFieldElement peek(const VMState& state, BFieldElement address) {
  const auto it = state.ram.find(address);
  return it == state.ram.end() ? BFieldElement::zero() : it->second;
}

// A digest as stack words: word 4 deepest, word 0 on top.
[[nodiscard]] inline Words digest_words(const Digest& digest) {
  Words words;
  for (size_t i = digest.values.size(); i-- > 0;) words.push_back(digest.values[i]);
  return words;
}

// Lays out a list at `list`: the length word, then each element (given in stack order, the
// top word last) with its top word at the lowest of its addresses.
inline void write_list(Ram& ram, BFieldElement list, const std::vector<Words>& elements) {
  ram[list] = BFieldElement(elements.size());
  BFieldElement address = list + BFieldElement(1);
  for (const Words& element : elements) {
    for (size_t j = element.size(); j-- > 0;) {
      ram[address] = element[j];
      address = address + BFieldElement(1);
    }
  }
}

// Reads back `count` elements of `stack_size` words each, as write_list lays them out.
[[nodiscard]] inline std::vector<Words> read_list(const VMState& state, BFieldElement list,
                                                  uint64_t count, uint64_t stack_size) {
  std::vector<Words> elements(count, Words(stack_size));
  BFieldElement address = list + BFieldElement(1);
  for (Words& element : elements) {
    for (size_t j = stack_size; j-- > 0;) {
      element[j] = peek(state, address);
      address = address + BFieldElement(1);
    }
  }
  return elements;
}

// Distinct words for element `index` of `stack_size` words, in stack order; odd indices take
// words near p so that a lost reduction shows.
[[nodiscard]] inline Words element_words(uint64_t stack_size, uint64_t index) {
  Words words;
  for (uint64_t j = 0; j < stack_size; ++j) {
    const uint64_t v = 1000 * (index + 1) + j;
    words.push_back(BFieldElement(index % 2 == 0 ? v : kP - v));
  }
  return words;
}

// The error id of a failed assertion, or nullopt for any other outcome.
[[nodiscard]] inline std::optional<__int128> assertion_id(
    const tl::expected<VMState, VMError>& run) {
  if (run.has_value()) return std::nullopt;
  return traits::basic_snippet::failed_assertion_id(run.error());
}

[[nodiscard]] inline std::string describe(const tl::expected<VMState, VMError>& run) {
  return run.has_value() ? std::string("the run succeeded") : run.error().source.to_string();
}

}  // namespace oasm_lib::list::test_util
