// compare_elem_of_stack_size run on the VM against word-by-word comparison on the host.
#include <gtest/gtest.h>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"

namespace oasm_lib::data_type {
namespace {

using lumera::math::BFieldElement;
using traits::basic_snippet::run_code;

// Pushes a and b (b on top), compares them and halts; returns the words above the initial 16.
std::vector<BFieldElement> compare_on_vm(const std::vector<BFieldElement>& a,
                                         const std::vector<BFieldElement>& b) {
  std::vector<BFieldElement> inputs = a;
  inputs.insert(inputs.end(), b.begin(), b.end());
  const auto code = assembly::code("{} halt", compare_elem_of_stack_size(a.size()));
  auto state = run_code(code, inputs);
  EXPECT_TRUE(state.has_value()) << (state ? "" : state.error().to_string());
  if (!state) return {};
  const auto& stack = state->op_stack.stack;
  return std::vector<BFieldElement>(stack.begin() + 16, stack.end());
}

TEST(CompareElemOfStackSize, ComputesWordwiseEqualityOnTheVm) {
  const BFieldElement one = BFieldElement::one(), zero = BFieldElement::zero();
  for (uint64_t n = 0; n <= 14; ++n) {
    SCOPED_TRACE(testing::Message() << "n=" << n);
    std::vector<BFieldElement> a;
    for (uint64_t i = 0; i < n; ++i) a.push_back(BFieldElement(1000 + 17 * i));
    EXPECT_EQ(compare_on_vm(a, a), std::vector{one});
    // Every single differing word makes the values unequal, whatever its position.
    for (uint64_t i = 0; i < n; ++i) {
      std::vector<BFieldElement> b = a;
      b[i] = b[i] + one;
      EXPECT_EQ(compare_on_vm(a, b), std::vector{zero}) << "word " << i;
    }
  }
}

}  // namespace
}  // namespace oasm_lib::data_type
