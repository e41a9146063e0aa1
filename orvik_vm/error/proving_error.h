// The errors a proof can end with instead of a proof: ArithmeticDomainError (building or
// halving a domain), FriParameterError (setting FRI up), FriProofError (running FRI) and
// ProvingError, which wraps them. A wrapping error's text is the text of what it wraps, with
// nothing added. Plain values.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>

#include "lumera/util_types/merkle_tree/merkle_tree.h"

namespace orvik_vm::error {

using lumera::util_types::merkle_tree::MerkleTreeError;

struct ArithmeticDomainError {
  enum class Kind : uint8_t {
    kPrimitiveRootNotSupported,  // no root of unity of order `length`
    kTooSmallForHalving,         // a domain of `length` below 2 was halved
  };
  Kind kind = Kind::kPrimitiveRootNotSupported;
  uint64_t length = 0;

  // "the domain's length must be a power of 2 but was 3".
  [[nodiscard]] std::string to_string() const;
  // "PrimitiveRootNotSupported(3)": the form in which a violated invariant reports it.
  [[nodiscard]] std::string debug_string() const;

  friend bool operator==(const ArithmeticDomainError&, const ArithmeticDomainError&) = default;
};

// Why FRI cannot be set up for a domain and an expansion factor.
struct FriParameterError {
  enum class Kind : uint8_t {
    kDomain,  // the FRI domain could not be built; `domain` says why
    kExpansionFactorBelowTwo,
    kExpansionFactorNotPowerOfTwo,
    kExpansionFactorTooLarge,  // not smaller than the domain's length
    kDomainTooLarge,           // more points than the query phase can index; `length` says how many
  };
  Kind kind = Kind::kDomain;
  ArithmeticDomainError domain;  // meaningful for kDomain only
  uint64_t length = 0;           // meaningful for kDomainTooLarge only

  [[nodiscard]] static FriParameterError from_domain(ArithmeticDomainError e) {
    return {Kind::kDomain, e};
  }

  // The domain error's text for kDomain, else e.g. "the expansion factor must be a power of 2"
  // or "the FRI domain must have at most 2^31 points but has 4294967296".
  [[nodiscard]] std::string to_string() const;
  // "Domain(PrimitiveRootNotSupported(3))", "ExpansionFactorBelowTwo", "DomainTooLarge(n)", ...
  [[nodiscard]] std::string debug_string() const;

  friend bool operator==(const FriParameterError&, const FriParameterError&) = default;
};

// A Merkle tree or domain operation inside FRI failed.
struct FriProofError {
  std::variant<MerkleTreeError, ArithmeticDomainError> cause;

  // The cause's text.
  [[nodiscard]] std::string to_string() const;
  // "MerkleTree(TooFewLeafs)", "Domain(TooSmallForHalving(1))".
  [[nodiscard]] std::string debug_string() const;

  friend bool operator==(const FriProofError&, const FriProofError&) = default;
};

// A list of values taken as a table row has the wrong length.
struct RowLengthMismatch {
  uint64_t expected = 0;
  uint64_t actual = 0;

  friend bool operator==(const RowLengthMismatch&, const RowLengthMismatch&) = default;
};

// The error of a proof: a row of the wrong length, a failed Merkle tree of the prover's own,
// a refused FRI set-up, or a failure inside FRI.
struct ProvingError {
  std::variant<RowLengthMismatch, MerkleTreeError, FriParameterError, FriProofError> error;

  // "expected row of length 379 but got 378", or the wrapped error's text.
  [[nodiscard]] std::string to_string() const;
  // "RowLengthMismatch(379, 378)", "Merkle(TooFewLeafs)", "FriSetup(...)", "FriProving(...)".
  [[nodiscard]] std::string debug_string() const;

  friend bool operator==(const ProvingError&, const ProvingError&) = default;
};

// The debug forms (what tests print).
std::ostream& operator<<(std::ostream& os, const ArithmeticDomainError& e);
std::ostream& operator<<(std::ostream& os, const FriParameterError& e);
std::ostream& operator<<(std::ostream& os, const FriProofError& e);
std::ostream& operator<<(std::ostream& os, const ProvingError& e);

}  // namespace orvik_vm::error

// "{}" formats the display text.
template <typename E>
requires(std::is_same_v<E, orvik_vm::error::ArithmeticDomainError> ||
         std::is_same_v<E, orvik_vm::error::FriParameterError> ||
         std::is_same_v<E, orvik_vm::error::FriProofError> ||
         std::is_same_v<E, orvik_vm::error::ProvingError>) struct fmt::formatter<E>
    : fmt::formatter<std::string> {
  auto format(const E& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string>::format(e.to_string(), ctx);
  }
};
