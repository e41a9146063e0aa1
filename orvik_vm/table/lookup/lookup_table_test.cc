/*
 * Checks the lookup table by running fill, pad and extend on small matrices and recomputing the
 * expected cells independently. A helper makes a trace whose only chosen content is the
 * multiplicities, and build runs the three steps in the order they depend on each other. The tests
 * cover the row contents and both running columns with and without padding, the public
 * evaluation's independence from the trace, and the panics on views of the wrong height.
 */
#include "orvik_vm/table/lookup/lookup_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumera/panic.h"
#include "lumera/tip5/tip5_constants.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/table/testing/table_testing.h"

namespace orvik_vm::table::lookup {
namespace {

namespace air = orvik_air::table;
using lumera::math::BFieldElement;
using lumera::tip5::TIP5_LOOKUP;
using orvik_air::challenge_id::ChallengeId;
using Col = air::LookupMainColumn;
using Aux = air::LookupAuxColumn;
using Tables = test_tables::TableMatrices<Col, Aux>;

// Multiplicities cycle through 0, scale and 2 * scale, so with scale 5 byte 4 gets 5, byte 5 gets
// 10 and byte 6 gets 0. The zeros exercise rows that must leave the sum unchanged.
aet::AlgebraicExecutionTrace trace_with_multiplicities(uint64_t scale) {
  aet::AlgebraicExecutionTrace trace(orvik_isa::test_assembly::assemble("halt"));
  for (std::size_t i = 0; i < 256; ++i) trace.lookup_multiplicities[i] = (i % 3) * scale;
  return trace;
}

// Extend comes last because both running columns stop at the first row that pad has flagged. On a
// 256-row table pad starts at row 256 and so flags nothing.
void build(Tables& t, const aet::AlgebraicExecutionTrace& trace, const challenges::Challenges& ch) {
  LookupTable::fill(t.main.view(), trace);
  LookupTable::pad(t.main.view(), LOOKUP_TABLE_LEN);
  LookupTable::extend(std::as_const(t.main).view(), t.aux.view(), ch);
}

TEST(LookupTable, ListsTheSBoxAndRunsBothColumnsToTheLastRealRow) {
  const challenges::Challenges ch = test_tables::random_challenges(9);
  const auto trace = trace_with_multiplicities(5);
  for (const std::size_t height : {std::size_t{256}, std::size_t{1024}}) {
    SCOPED_TRACE(height);
    Tables t(height);
    build(t, trace, ch);
    EXPECT_EQ(t.at(0, Col::OutputByte).value(), 0u);
    XFieldElement sum = XFieldElement::zero();
    for (std::size_t r = 0; r < height; ++r) {
      const bool real = r < 256;
      EXPECT_EQ(t.at(r, Col::IsPadding).value(), real ? 0u : 1u);
      if (real) {
        EXPECT_EQ(t.at(r, Col::InputByte).value(), r);
        EXPECT_EQ(t.at(r, Col::OutputByte).value(), TIP5_LOOKUP[r]);
        EXPECT_EQ(t.at(r, Col::LookupMultiplicity).value(), trace.lookup_multiplicities[r]);
        // Multiplicity 0 adds nothing.
        sum += (ch[ChallengeId::ByteLookupIndeterminate] -
                ch[ChallengeId::ByteLookupInputWeight] * BFieldElement(r) -
                ch[ChallengeId::ByteLookupOutputWeight] * BFieldElement(TIP5_LOOKUP[r]))
                   .inverse() *
               BFieldElement(trace.lookup_multiplicities[r]);
      }
      // The expected sum stops growing after row 255, so at height 1024 this also demands that
      // rows 256 to 1023 repeat the final value.
      EXPECT_EQ(t.at(r, Aux::CascadeTableServerLogDerivative), sum) << r;
    }
    EXPECT_EQ(t.at(height - 1, Aux::PublicRunningEvaluation),
              ch[ChallengeId::LookupTablePublicTerminal]);
  }
}

TEST(LookupTable, ThePublicEvaluationIgnoresTheTrace) {
  const challenges::Challenges ch = test_tables::random_challenges(2);
  Tables a(512), b(512);
  build(a, trace_with_multiplicities(1), ch);
  build(b, trace_with_multiplicities(7), ch);
  for (std::size_t r = 0; r < 512; ++r) {
    EXPECT_EQ(a.at(r, Aux::PublicRunningEvaluation), b.at(r, Aux::PublicRunningEvaluation));
  }
  // Scale 7 multiplies every term of the scale 1 sum by seven, so the two totals, carried into
  // padding row 511, must differ.
  EXPECT_NE(a.at(511, Aux::CascadeTableServerLogDerivative),
            b.at(511, Aux::CascadeTableServerLogDerivative));
}

TEST(LookupTable, FillNeedsAllBytesAndExtendMatchingViews) {
  using testing::HasSubstr;
  using testing::StrEq;
  using testing::ThrowsMessage;
  // One row short of the 256 that fill requires.
  Tables t(255);
  EXPECT_THAT([&] { LookupTable::fill(t.main.view(), trace_with_multiplicities(1)); },
              ThrowsMessage<lumera::Panic>(
                  StrEq("assertion failed: main_table.nrows() >= LOOKUP_TABLE_LEN")));
  // The main view has a valid height here, so only the 128-row aux view can cause the panic.
  Tables u(256);
  auto aux = matrix_helper::par_zeros(128, 2, true);
  EXPECT_THAT(
      [&] {
        LookupTable::extend(std::as_const(u.main).view(), aux.view(),
                            test_tables::random_challenges(1));
      },
      ThrowsMessage<lumera::Panic>(HasSubstr("differ in height")));
}

}  // namespace
}  // namespace orvik_vm::table::lookup
