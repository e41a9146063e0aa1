/*
 * Evaluates by Horner's rule the polynomial whose coefficients, highest power first, are the
 * initial value and then the symbols, one multiplication per symbol.
 */
#include "orvik_air/cross_table_argument/cross_table_argument.h"

namespace orvik_air::cross_table_argument {

XFieldElement EvalArg::compute_terminal(std::span<const BFieldElement> symbols,
                                        XFieldElement initial, XFieldElement challenge) {
  XFieldElement acc = initial;
  for (const BFieldElement s : symbols) acc = challenge * acc + s;
  return acc;
}

}  // namespace orvik_air::cross_table_argument
