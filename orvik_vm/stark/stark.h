// Stark: the parameters of a proof, and the set-up they give for a padded height: the four
// domains of the proof and the FRI parameters. Plain values.
#pragma once

#include <cstdint>
#include <tl/expected.hpp>

#include "orvik_vm/arithmetic_domain/proof_domains.h"
#include "orvik_vm/error/proving_error.h"
#include "orvik_vm/fri/fri.h"

namespace orvik_vm::stark {

using arithmetic_domain::ArithmeticDomain;
using arithmetic_domain::ProofDomains;
using error::ProvingError;

struct Stark {
  uint64_t security_level = 160;  // in bits; no step of the prover reads it
  uint64_t fri_expansion_factor = 4;
  uint64_t trace_randomizer_count = 98;
  uint64_t collinearity_check_count = 80;  // the number of FRI query indices

  // The largest degree the quotient domain must support for `padded_height`: one less than the
  // next power of two of the largest constraint degree bound (0 when that is below 2).
  [[nodiscard]] int64_t max_degree(uint64_t padded_height) const;

  friend bool operator==(const Stark&, const Stark&) = default;
};

// The domains and the FRI parameters of one proof.
struct ProofSetup {
  ProofDomains domains;
  fri::Fri fri;
};

// The set-up for a padded height P (a power of two): R = the next power of two of
// P + trace_randomizer_count; the FRI domain of length fri_expansion_factor x R at offset 7 and
// its Fri, checked before anything else (the only errors, FriParameterError in a
// ProvingError); then the randomized trace domain (R), the trace domain (it halved) and the
// quotient domain (offset 7, the next power of two of max_degree, 1 below 2). Throws Panic "AIR
// should constrain the VM" for a negative max_degree, and with the domain error's debug form
// for a domain other than the FRI domain that cannot be built.
[[nodiscard]] tl::expected<ProofSetup, ProvingError> proof_setup(const Stark& stark,
                                                                 uint64_t padded_height);

}  // namespace orvik_vm::stark
