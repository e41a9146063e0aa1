/*
 * Turns the prover's error values into text in two forms: a sentence for display, and a nested,
 * constructor-like form for tests and panics. Both recurse through the wrapping structs down to
 * the innermost error. The display form passes that error's sentence up untouched, while the debug
 * form adds one name per layer. The stream operators print the debug form, whereas the fmt
 * formatter in the header prints the sentence.
 */
#include "orvik_vm/error/proving_error.h"

#include <fmt/format.h>

#include <type_traits>

namespace orvik_vm::error {

namespace {

// Inherits the call operator of each lambda, so that std::visit picks a handler by overload
// resolution on the alternative's type.
template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

std::string ArithmeticDomainError::to_string() const {
  switch (kind) {
    case Kind::kPrimitiveRootNotSupported:
      return fmt::format("the domain's length must be a power of 2 but was {}", length);
    case Kind::kTooSmallForHalving:
      return fmt::format("the domain's length must be at least 2 to be halved, but it was {}",
                         length);
  }
  // Reached only when `kind` holds a value that is not one of the enumerators.
  return {};
}

std::string ArithmeticDomainError::debug_string() const {
  switch (kind) {
    case Kind::kPrimitiveRootNotSupported:
      return fmt::format("PrimitiveRootNotSupported({})", length);
    case Kind::kTooSmallForHalving: return fmt::format("TooSmallForHalving({})", length);
  }
  return {};
}

std::string FriParameterError::to_string() const {
  switch (kind) {
    // The outer `length` plays no part here; the domain error carries its own.
    case Kind::kDomain: return domain.to_string();
    case Kind::kExpansionFactorBelowTwo: return "the expansion factor must be greater than 1";
    case Kind::kExpansionFactorNotPowerOfTwo: return "the expansion factor must be a power of 2";
    case Kind::kExpansionFactorTooLarge:
      return "the expansion factor must be smaller than the domain length";
    case Kind::kDomainTooLarge:
      return fmt::format("the FRI domain must have at most 2^31 points but has {}", length);
  }
  return {};
}

std::string FriParameterError::debug_string() const {
  switch (kind) {
    case Kind::kDomain: return fmt::format("Domain({})", domain.debug_string());
    case Kind::kExpansionFactorBelowTwo: return "ExpansionFactorBelowTwo";
    case Kind::kExpansionFactorNotPowerOfTwo: return "ExpansionFactorNotPowerOfTwo";
    case Kind::kExpansionFactorTooLarge: return "ExpansionFactorTooLarge";
    case Kind::kDomainTooLarge: return fmt::format("DomainTooLarge({})", length);
  }
  return {};
}

std::string FriProofError::to_string() const {
  return std::visit([](const auto& e) { return e.to_string(); }, cause);
}

std::string FriProofError::debug_string() const {
  // There is no generic handler, so a new alternative in `cause` does not compile until it is
  // given a prefix here.
  return std::visit(Overloaded{[](const MerkleTreeError& e) {
                                 return fmt::format("MerkleTree({})", e.debug_string());
                               },
                               [](const ArithmeticDomainError& e) {
                                 return fmt::format("Domain({})", e.debug_string());
                               }},
                    cause);
}

std::string ProvingError::to_string() const {
  // RowLengthMismatch has no to_string of its own, so its sentence is made here. As an exact
  // non-template match, this lambda wins over the generic one below.
  return std::visit(Overloaded{[](const RowLengthMismatch& e) {
                                 return fmt::format("expected row of length {} but got {}",
                                                    e.expected, e.actual);
                               },
                               [](const auto& e) { return e.to_string(); }},
                    error);
}

// The prefixes keep apart what the display text merges: a failed tree inside FRI reads
// FriProving(MerkleTree(TooFewLeafs)), the same failure in the prover's own tree
// Merkle(TooFewLeafs).
std::string ProvingError::debug_string() const {
  return std::visit(
      Overloaded{
          [](const RowLengthMismatch& e) {
            return fmt::format("RowLengthMismatch({}, {})", e.expected, e.actual);
          },
          [](const MerkleTreeError& e) { return fmt::format("Merkle({})", e.debug_string()); },
          [](const FriParameterError& e) { return fmt::format("FriSetup({})", e.debug_string()); },
          [](const FriProofError& e) { return fmt::format("FriProving({})", e.debug_string()); }},
      error);
}

std::ostream& operator<<(std::ostream& os, const ArithmeticDomainError& e) {
  return os << e.debug_string();
}
std::ostream& operator<<(std::ostream& os, const FriParameterError& e) {
  return os << e.debug_string();
}
std::ostream& operator<<(std::ostream& os, const FriProofError& e) {
  return os << e.debug_string();
}
std::ostream& operator<<(std::ostream& os, const ProvingError& e) { return os << e.debug_string(); }

}  // namespace orvik_vm::error
