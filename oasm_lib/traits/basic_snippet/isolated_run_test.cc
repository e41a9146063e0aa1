/*
 * Runs small snippets on the VM and compares the results with what the snippet interface predicts:
 * initial stack, final stack and change in height. One snippet succeeds by way of a dependency and
 * the other fails on purpose, so both outcomes of a run are covered.
 */
#include "oasm_lib/traits/basic_snippet/isolated_run.h"

#include <gtest/gtest.h>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"
#include "orvik_isa/program/program.h"

namespace oasm_lib::traits::basic_snippet {
namespace {

using library::Library;

// u32 doubling through a dependency: (x) -> (2x).
class DoubleViaDependency : public BasicSnippet {
 public:
  class Add : public BasicSnippet {
   public:
    StackSignature inputs() const override {
      return {{DataType::U32(), "a"}, {DataType::U32(), "b"}};
    }
    StackSignature outputs() const override { return {{DataType::U32(), "sum"}}; }
    std::string entrypoint() const override { return "test_add"; }
    std::vector<LabelledInstruction> code(Library&) const override {
      return assembly::code("{}: add return", entrypoint());
    }
  };

  StackSignature inputs() const override { return {{DataType::U32(), "x"}}; }
  StackSignature outputs() const override { return {{DataType::U32(), "2x"}}; }
  std::string entrypoint() const override { return "test_double"; }
  std::vector<LabelledInstruction> code(Library& library) const override {
    // The import comes first because the label it returns is inserted into the call below.
    const std::string add = library.import(Add());
    // With 21 on the stack, dup 0 gives 21, 21 and the called add leaves 42.
    return assembly::code("{}: dup 0 call {} return", entrypoint(), add);
  }
};

class FailingAssert : public BasicSnippet {
 public:
  StackSignature inputs() const override { return {}; }
  StackSignature outputs() const override { return {}; }
  std::string entrypoint() const override { return "test_fail"; }
  std::vector<LabelledInstruction> code(Library&) const override {
    // assert fails on the 0 just pushed, so the return is not reached and the run ends with error
    // id 77.
    return assembly::code("{}: push 0 assert error_id 77 return", entrypoint());
  }
};

TEST(IsolatedRun, InitStackIsTheVmsInitialStack) {
  // The host computes the digest of the isolated-run program; the VM starts with its own.
  const auto check = [](const BasicSnippet& snippet) {
    SCOPED_TRACE(snippet.entrypoint());
    const std::vector<LabelledInstruction> code = snippet.link_for_isolated_run();
    const VMState state(orvik_isa::program::Program(code), {}, {});
    // Equality here means that the host's link and hash agree with the digest the VM computes from
    // the same program.
    EXPECT_EQ(snippet.init_stack_for_isolated_run(), state.op_stack.stack);
  };
  check(DoubleViaDependency());
  check(FailingAssert());
}

TEST(IsolatedRun, RunsTheSnippetWithItsDependencies) {
  const DoubleViaDependency snippet;
  const std::vector<BFieldElement> inputs = {BFieldElement(21)};
  auto state = run_isolated(snippet, inputs);
  ASSERT_TRUE(state.has_value()) << state.error().to_string();
  // The snippet consumes its input, so the expected stack is the 16 initial words with just the
  // result above them.
  std::vector<BFieldElement> expected = snippet.init_stack_for_isolated_run();
  expected.push_back(BFieldElement(42));
  EXPECT_EQ(state->op_stack.stack, expected);
  // The final height is 17, and 17 − 16 − 1 input word = 0, which matches one u32 in and one u32
  // out.
  EXPECT_EQ(
      static_cast<int64_t>(state->op_stack.stack.size()) - 16 - static_cast<int64_t>(inputs.size()),
      snippet.stack_diff());
}

TEST(IsolatedRun, AFailingAssertionReportsItsErrorId) {
  auto state = run_isolated(FailingAssert(), {});
  ASSERT_FALSE(state.has_value());
  using orvik_isa::instruction::InstructionError;
  // Asserted before the std::get below, which would throw for another kind of error.
  ASSERT_TRUE(state.error().source.holds<InstructionError::AssertionFailed>());
  EXPECT_EQ(std::get<InstructionError::AssertionFailed>(state.error().source.value).error.id,
            std::optional<__int128>(77));
}

}  // namespace
}  // namespace oasm_lib::traits::basic_snippet
