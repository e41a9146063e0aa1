/*
 * Checks both text forms of ProvingError from one table that covers its four alternatives and the
 * errors nested in them. Each row is rendered through to_string, fmt, debug_string and the stream
 * operator, which pins fmt to the display sentence and the stream to the debug form.
 */
#include "orvik_vm/error/proving_error.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace orvik_vm::error {
namespace {

using DomainKind = ArithmeticDomainError::Kind;
using FriKind = FriParameterError::Kind;
using MerkleKind = MerkleTreeError::Kind;

TEST(ProvingError, TextsOfEveryVariantNestingIncluded) {
  const ArithmeticDomainError root3{DomainKind::kPrimitiveRootNotSupported, 3};
  const ArithmeticDomainError halving1{DomainKind::kTooSmallForHalving, 1};
  const MerkleTreeError too_few{MerkleKind::kTooFewLeafs};
  struct Case {
    ProvingError error;
    std::string text;
    std::string debug;
  };
  // The inner braces build the ProvingError, whose variant picks its alternative from the type
  // given. The Merkle rows take their sentence from too_few itself, so they check that it is
  // passed through and do not fix its wording.
  const Case kCases[] = {
      {{RowLengthMismatch{379, 378}},
       "expected row of length 379 but got 378",
       "RowLengthMismatch(379, 378)"},
      {{RowLengthMismatch{88, 0}},
       "expected row of length 88 but got 0",
       "RowLengthMismatch(88, 0)"},
      {{too_few}, too_few.to_string(), "Merkle(TooFewLeafs)"},
      {{FriParameterError::from_domain(root3)},
       "the domain's length must be a power of 2 but was 3",
       "FriSetup(Domain(PrimitiveRootNotSupported(3)))"},
      {{FriParameterError{FriKind::kExpansionFactorBelowTwo, {}}},
       "the expansion factor must be greater than 1",
       "FriSetup(ExpansionFactorBelowTwo)"},
      {{FriParameterError{FriKind::kExpansionFactorNotPowerOfTwo, {}}},
       "the expansion factor must be a power of 2",
       "FriSetup(ExpansionFactorNotPowerOfTwo)"},
      {{FriParameterError{FriKind::kExpansionFactorTooLarge, {}}},
       "the expansion factor must be smaller than the domain length",
       "FriSetup(ExpansionFactorTooLarge)"},
      {{FriParameterError{FriKind::kDomainTooLarge, {}, uint64_t{1} << 32}},
       "the FRI domain must have at most 2^31 points but has 4294967296",
       "FriSetup(DomainTooLarge(4294967296))"},
      {{FriProofError{too_few}}, too_few.to_string(), "FriProving(MerkleTree(TooFewLeafs))"},
      {{FriProofError{halving1}},
       "the domain's length must be at least 2 to be halved, but it was 1",
       "FriProving(Domain(TooSmallForHalving(1)))"},
  };
  for (const Case& c : kCases) {
    // The assertions are shared by all rows, so a failure is traced to its row by the debug text.
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(c.error.to_string(), c.text);
    EXPECT_EQ(fmt::format("{}", c.error), c.text);
    EXPECT_EQ(c.error.debug_string(), c.debug);
    std::ostringstream os;
    os << c.error;
    EXPECT_EQ(os.str(), c.debug);
  }
  // A wrapping error adds nothing: FRI's Merkle failure reads as the prover's own and as the
  // Merkle error itself.
  EXPECT_FALSE(too_few.to_string().empty());
  // Two empty strings would also compare equal, which is why the Merkle text is first required to
  // be non-empty.
  EXPECT_EQ(ProvingError{FriProofError{too_few}}.to_string(), ProvingError{too_few}.to_string());
  EXPECT_EQ(FriProofError{too_few}.to_string(), too_few.to_string());
}

}  // namespace
}  // namespace orvik_vm::error
