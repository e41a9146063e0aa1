/*
 * Checks the fold against its written-out polynomial for zero, one and two symbols, and pins the
 * default initial value to one.
 */
#include "orvik_air/cross_table_argument/cross_table_argument.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvik_air::cross_table_argument {
namespace {

TEST(EvalArg, ComputeTerminalFoldsSymbolsInOrder) {
  const XFieldElement initial(BFieldElement(7), BFieldElement(8), BFieldElement(9));
  const XFieldElement challenge(BFieldElement(3), BFieldElement(1u << 20), BFieldElement(11));
  // The symbols differ and the challenge is not one, so folding them in the wrong order would
  // change the two-symbol terminal.
  const BFieldElement s1(1234), s2(BFieldElement::kP - 5);
  const auto terminal = [&](std::vector<BFieldElement> symbols) {
    return EvalArg::compute_terminal(symbols, initial, challenge);
  };

  EXPECT_EQ(terminal({}), initial);
  EXPECT_EQ(terminal({s1}), challenge * initial + XFieldElement(s1));
  EXPECT_EQ(terminal({s1, s2}),
            challenge.square() * initial + challenge * XFieldElement(s1) + XFieldElement(s2));
  EXPECT_EQ(EvalArg::default_initial(), XFieldElement::one());
}

}  // namespace
}  // namespace orvik_air::cross_table_argument
