/*
 * Derives the domains and FRI parameters of a proof from a padded height and the parameters in
 * Stark. Bad FRI parameters come back as an error value; a broken precondition, or another domain
 * that cannot be built, panics.
 */
#include "orvik_vm/stark/stark.h"

#include <bit>
#include <limits>

#include "lumera/panic.h"
#include "orvik_air/constraints/degree_bounds.h"

namespace orvik_vm::stark {
namespace {

using arithmetic_domain::ArithmeticDomain;
using error::ArithmeticDomainError;
using lumera::math::BFieldElement;

// A domain the prover builds for itself: its failure is a violated invariant.
ArithmeticDomain expect_domain(const tl::expected<ArithmeticDomain, ArithmeticDomainError>& d) {
  LUMERA_CHECK(d.has_value(), d.error().debug_string());
  return *d;
}

}  // namespace

int64_t Stark::max_degree(uint64_t padded_height) const {
  return orvik_air::constraints::max_degree(padded_height, trace_randomizer_count);
}

tl::expected<ProofSetup, ProvingError> proof_setup(const Stark& stark, uint64_t padded_height) {
  LUMERA_CHECK(std::has_single_bit(padded_height), "the padded height must be a power of two");
  LUMERA_CHECK(padded_height <= (uint64_t{1} << 62) - stark.trace_randomizer_count,
               "the padded height is too large");
  // 256 rows and 98 randomizers make 354, rounded up to 512.
  const uint64_t randomized_length = std::bit_ceil(padded_height + stark.trace_randomizer_count);

  // Must precede the expect_domain calls: a length too large for a domain is then returned as an
  // FRI error instead of panicking.
  auto fri = fri::Fri::for_randomized_trace_length(randomized_length, stark.fri_expansion_factor,
                                                   stark.collinearity_check_count);
  if (!fri) return tl::unexpected(ProvingError{fri.error()});

  const int64_t max_degree = stark.max_degree(padded_height);
  const ArithmeticDomain randomized_trace =
      expect_domain(ArithmeticDomain::from_length(randomized_length));
  const ArithmeticDomain trace = expect_domain(randomized_trace.halved());
  // Must come before the cast below, which would turn a negative degree into a huge length.
  LUMERA_CHECK(max_degree >= 0, "AIR should constrain the VM");
  const uint64_t quotient_length =
      max_degree < 2 ? 1 : std::bit_ceil(static_cast<uint64_t>(max_degree));
  const ArithmeticDomain quotient =
      expect_domain(ArithmeticDomain::from_length(quotient_length)).at_offset(BFieldElement(7));
  // Braced initializers run left to right, so the domain is copied before fri is moved from.
  return ProofSetup{{trace, randomized_trace, quotient, fri->domain}, *std::move(fri)};
}

}  // namespace orvik_vm::stark
