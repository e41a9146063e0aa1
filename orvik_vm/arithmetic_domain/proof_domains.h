// ProofDomains: the four arithmetic domains of one proof, derived once from the padded height
// and carried by both master tables. Plain value.
#pragma once

#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"

namespace orvik_vm::arithmetic_domain {

struct ProofDomains {
  ArithmeticDomain trace;             // offset 1, length R / 2 (the padded height)
  ArithmeticDomain randomized_trace;  // offset 1, R = the next power of two of n + randomizers
  ArithmeticDomain quotient;          // offset 7, the next power of two of the quotient degree
  ArithmeticDomain fri;               // offset 7, R x the expansion factor
  friend bool operator==(const ProofDomains&, const ProofDomains&) = default;
};

}  // namespace orvik_vm::arithmetic_domain
