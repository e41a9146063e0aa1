// The snippet-test kit: multi-word integers as stack words, a runner that links a snippet once
// and runs it in isolation on the VM, matchers for the ways a run fails, random operands that
// favour limb boundaries, golden listings, and for snippets that work on memory: linking a test
// program that calls snippets of one library, running it with chosen memory and sponge, and
// reading lists and digests back. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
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
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "orvik_isa/instruction/instruction.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/vm/vm.h"
#include "orvik_vm/vm/vm_error.h"
#include "orvik_vm/vm/vm_state.h"

namespace oasm_lib::traits::basic_snippet::test_kit {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using lumera::tip5::Tip5;
using orvik_isa::instruction::InstructionError;
using orvik_isa::instruction::LabelledInstruction;
using orvik_isa::instruction::OpStackError;
using orvik_vm::vm::Ram;
using orvik_vm::vm::VMError;
using orvik_vm::vm::VMState;
using traits::basic_snippet::BasicSnippet;
using traits::basic_snippet::outputs;
using Words = std::vector<BFieldElement>;
using i128_t = __int128;
using u128_t = unsigned __int128;

inline constexpr uint64_t kP = BFieldElement::kP;
inline constexpr u128_t kU128Max = ~u128_t{0};
inline constexpr i128_t kI128Min = static_cast<i128_t>(u128_t{1} << 127);
inline constexpr i128_t kI128Max = static_cast<i128_t>(kU128Max >> 1);

[[nodiscard]] inline u128_t pow2_128(unsigned k) { return u128_t{1} << k; }

// Stack words of multi-word integers: the most significant limb first (deepest).
[[nodiscard]] inline Words u64_words(uint64_t v) {
  return {BFieldElement(v >> 32), BFieldElement(v & 0xffff'ffff)};
}
[[nodiscard]] inline Words u128_words(u128_t v) {
  Words words;
  for (int limb = 3; limb >= 0; --limb) {
    words.push_back(BFieldElement(static_cast<uint64_t>(v >> (32 * limb)) & 0xffff'ffff));
  }
  return words;
}
[[nodiscard]] inline Words i128_words(i128_t v) { return u128_words(static_cast<u128_t>(v)); }

// Decimal text of 128-bit integers, for failure messages.
[[nodiscard]] inline std::string to_decimal(u128_t v) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return digits;
}
[[nodiscard]] inline std::string to_decimal(i128_t v) {
  if (v >= 0) return to_decimal(static_cast<u128_t>(v));
  std::string text = to_decimal(u128_t{0} - static_cast<u128_t>(v));
  text.insert(text.begin(), '-');
  return text;
}

// Reads stack words back, checking that each is a u32 limb.
[[nodiscard]] inline uint64_t limb(BFieldElement word) {
  EXPECT_LT(word.value(), uint64_t{1} << 32) << "not a u32 limb";
  return word.value();
}
[[nodiscard]] inline uint64_t as_u64(std::span<const BFieldElement> words) {
  EXPECT_EQ(words.size(), 2u);
  if (words.size() != 2) return 0;
  return limb(words[0]) << 32 | limb(words[1]);
}
[[nodiscard]] inline u128_t as_u128(std::span<const BFieldElement> words) {
  EXPECT_EQ(words.size(), 4u);
  u128_t v = 0;
  for (size_t i = 0; i < words.size() && i < 4; ++i) v = v << 32 | limb(words[i]);
  return v;
}

[[nodiscard]] inline Words concat(std::initializer_list<Words> parts) {
  Words out;
  for (const Words& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Links a snippet for an isolated run once and runs it on the VM as often as asked.
class SnippetRunner {
 public:
  explicit SnippetRunner(const BasicSnippet& snippet)
      : code_(snippet.link_for_isolated_run()),
        initial_stack_(snippet.init_stack_for_isolated_run()),
        stack_diff_(snippet.stack_diff()) {}

  // The words the snippet leaves in place of `inputs`, or the error of the run. A successful
  // run must leave the 16 words below the inputs untouched and change the stack height by
  // stack_diff.
  [[nodiscard]] tl::expected<Words, InstructionError> run(const Words& inputs) const {
    auto state = traits::basic_snippet::run_code(code_, inputs);
    if (!state) return tl::unexpected(state.error().source);
    const Words& stack = state->op_stack.stack;
    EXPECT_EQ(static_cast<int64_t>(stack.size()),
              static_cast<int64_t>(initial_stack_.size() + inputs.size()) + stack_diff_);
    const size_t below = std::min(stack.size(), initial_stack_.size());
    EXPECT_TRUE(std::equal(initial_stack_.begin(), initial_stack_.begin() + below, stack.begin()))
        << "the snippet changed the stack below its inputs";
    return Words(stack.begin() + below, stack.end());
  }

  // The words of a run that must succeed (a failed run fails the test and gives no words).
  [[nodiscard]] Words outputs(const Words& inputs) const {
    auto result = run(inputs);
    if (!result) {
      ADD_FAILURE() << "the run failed with " << result.error().to_string();
      return {};
    }
    return *std::move(result);
  }

 private:
  std::vector<LabelledInstruction> code_;
  Words initial_stack_;
  int64_t stack_diff_;
};

// Failure checks on the error of a run.
[[nodiscard]] inline ::testing::AssertionResult FailsAssertion(
    const tl::expected<Words, InstructionError>& result, int error_id) {
  if (result) return ::testing::AssertionFailure() << "the run succeeded";
  if (!result.error().holds<InstructionError::AssertionFailed>()) {
    return ::testing::AssertionFailure() << "the run failed with " << result.error().to_string();
  }
  const auto& failure = std::get<InstructionError::AssertionFailed>(result.error().value);
  if (failure.error.id != std::optional<__int128>(error_id)) {
    return ::testing::AssertionFailure()
           << "the assertion failed with " << failure.error.to_string();
  }
  return ::testing::AssertionSuccess();
}

[[nodiscard]] inline ::testing::AssertionResult FailsU32Conversion(
    const tl::expected<Words, InstructionError>& result, BFieldElement element) {
  if (result) return ::testing::AssertionFailure() << "the run succeeded";
  if (result.error() != InstructionError(OpStackError::failed_u32_conversion(element))) {
    return ::testing::AssertionFailure() << "the run failed with " << result.error().to_string();
  }
  return ::testing::AssertionSuccess();
}

// Random operands that hit limb boundaries often: each 32-bit limb is 0, 1, 2^31 − 1, 2^31,
// 2^32 − 1 or uniform, each with some probability.
class Operands {
 public:
  explicit Operands(uint64_t seed) : rng_(seed) {}

  [[nodiscard]] uint64_t limb() {
    static constexpr uint64_t kEdges[] = {0, 1, 0x7fff'ffff, 0x8000'0000, 0xffff'ffff};
    const uint64_t pick = rng_() % 8;
    return pick < 5 ? kEdges[pick] : rng_() & 0xffff'ffff;
  }
  [[nodiscard]] uint64_t u64() { return limb() << 32 | limb(); }
  [[nodiscard]] u128_t u128() { return u128_t{u64()} << 64 | u64(); }
  [[nodiscard]] i128_t i128() { return static_cast<i128_t>(u128()); }
  [[nodiscard]] uint64_t below(uint64_t bound) { return rng_() % bound; }

 private:
  std::mt19937_64 rng_;
};

// The code of `snippet`, rendered, against the listing `expected` (Oasm text), rendered.
inline void ExpectListing(const BasicSnippet& snippet, std::string_view expected) {
  library::Library library;
  EXPECT_EQ(assembly::render(snippet.code(library)), assembly::render(assembly::parse(expected)));
}

// ---- Snippets that work on memory. ----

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

}  // namespace oasm_lib::traits::basic_snippet::test_kit
