// Prover: turns a claim and the algebraic execution trace of the run it describes into a
// proof. A call keeps nothing and writes nothing outside its result; it runs its transcript on
// the calling thread and its heavy loops on the data-parallel pool, and the proof depends only
// on the seed, the claim and the trace, not on the pool's size or the caching mode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/math/x_field_element.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/config/config.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/proof/proof.h"
#include "orvik_vm/stark/stark.h"

namespace orvik_vm::stark {

using lumera::math::XFieldElement;

struct Prover {
  Stark stark;
  std::array<uint8_t, 32> randomness_seed{};  // the source of the trace randomizers

  // The proof that `trace` is a run of what `claim` states. Neither is compared with the other
  // (the caller checks the output before proving). `caching` decides for both master tables
  // whether their low-degree extension is kept; absent, this thread's CONFIG decides for each
  // table on its own. Errors: the FRI set-up refused for the padded height (before any table
  // exists), a Merkle tree of the quotient segments or an authentication structure that
  // cannot be formed, a failure inside FRI, a row of the wrong length.
  [[nodiscard]] tl::expected<proof::Proof, ProvingError> prove(
      const proof::Claim& claim, const aet::AlgebraicExecutionTrace& trace,
      std::optional<config::LdeTraceCaching> caching = std::nullopt) const;

  // `prove` with a caching decision of each table's own: proofs are the same whichever table
  // keeps its extension.
  [[nodiscard]] tl::expected<proof::Proof, ProvingError> prove(
      const proof::Claim& claim, const aet::AlgebraicExecutionTrace& trace,
      std::optional<config::LdeTraceCaching> main_caching,
      std::optional<config::LdeTraceCaching> aux_caching) const;

  // Entry i is (codeword[i] - value) / (x_i - point), x_i the domain's i-th point: the values
  // on the domain of (f(X) - value) / (X - point) when the codeword holds f's and value =
  // f(point). One inversion per element, on the pool. Throws Panic "the codeword must have the
  // domain's length" before any element is computed, and the inversion panic for a point on
  // the domain.
  [[nodiscard]] static std::vector<XFieldElement> deep_codeword(
      std::span<const XFieldElement> codeword, const arithmetic_domain::ArithmeticDomain& domain,
      const XFieldElement& point, const XFieldElement& value);
};

}  // namespace orvik_vm::stark
