// The cascade table alone, and the closure of the hash, cascade and lookup tables of real runs.
#include "orvik_vm/table/cascade/cascade_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "lumera/panic.h"
#include "lumera/tip5/tip5_constants.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/table/hash/hash_table.h"
#include "orvik_vm/table/lookup/lookup_table.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::table::cascade {
namespace {

namespace air = orvik_air::table;
using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using lumera::tip5::TIP5_LOOKUP;
using orvik_air::table::local_index;
using Col = air::CascadeMainColumn;
using Aux = air::CascadeAuxColumn;

// Runs the program with empty public input and no secret input, so a program that reads either
// does not fit here. A failed run panics instead of returning, so no test goes on with an empty
// trace. The public output is dropped, as the tests here read the trace alone.
aet::AlgebraicExecutionTrace trace_of(const std::string& code) {
  auto run = vm::VM::trace_execution(orvik_isa::test_assembly::assemble(code), {}, {});
  if (!run) lumera::panic("the test program failed");
  return std::move(run->trace);
}

// The hash, cascade and lookup tables of one run, filled, padded and extended at `height`.
struct ByteLookups {
  // One challenge set goes to all three extend calls, because a client sum and a server sum can
  // agree only when both weigh their entries with the same challenges. The height must hold the
  // longest of the three tables; the hash fill panics on a view that is too short.
  ByteLookups(const aet::AlgebraicExecutionTrace& trace, std::size_t height)
      : challenges(test_tables::random_challenges(11)),
        hash(height),
        cascade(height),
        lookup(height) {
    // Has to equal the number of rows the hash fill copies, since pad overwrites every row from
    // this one on. A smaller sum would wipe real rows.
    const std::size_t hash_length =
        trace.program_hash_trace.n_rows() + trace.sponge_trace.n_rows() + trace.hash_trace.n_rows();
    hash::HashTable::fill(hash.main.view(), trace);
    hash::HashTable::pad(hash.main.view(), hash_length);
    hash::HashTable::extend(std::as_const(hash.main).view(), hash.aux.view(), challenges);
    // The order within a table is fixed: pad needs the filled rows in front of it, and extend
    // walks the padding rows too, so it comes last.
    CascadeTable::fill(cascade.main.view(), trace);
    // The number of distinct limbs, not of lookups: a limb looked up twice takes one row with
    // count 2.
    CascadeTable::pad(cascade.main.view(), trace.cascade_multiplicities.size());
    CascadeTable::extend(std::as_const(cascade.main).view(), cascade.aux.view(), challenges);
    lookup::LookupTable::fill(lookup.main.view(), trace);
    lookup::LookupTable::pad(lookup.main.view(), lookup::LOOKUP_TABLE_LEN);
    lookup::LookupTable::extend(std::as_const(lookup.main).view(), lookup.aux.view(), challenges);
  }

  std::size_t height() const { return hash.main.n_rows(); }
  // Adds the last row of the sixteen limb columns, which lie next to each other from State0Limb3
  // on. The cascade table keeps a single server column for all sixteen limb positions, so only
  // their total can be compared with it.
  XFieldElement hash_log_derivative_sum() const {
    XFieldElement sum = XFieldElement::zero();
    for (std::size_t j = 0; j < 16; ++j) {
      sum += hash.aux(height() - 1,
                      local_index(air::HashAuxColumn::State0Limb3CascadeLogDerivative) + j);
    }
    return sum;
  }
  XFieldElement cascade_last(Aux c) const { return cascade.at(height() - 1, c); }
  XFieldElement lookup_last(air::LookupAuxColumn c) const { return lookup.at(height() - 1, c); }

  challenges::Challenges challenges;
  test_tables::TableMatrices<air::HashMainColumn, air::HashAuxColumn> hash;
  test_tables::TableMatrices<Col, Aux> cascade;
  test_tables::TableMatrices<air::LookupMainColumn, air::LookupAuxColumn> lookup;
};

// The trailing space separates the last operand from whatever instruction is appended.
const std::string kPushTen =
    "push 1 push 2 push 3 push 4 push 5 push 6 push 7 push 8 push 9 push 10 ";

// The order matters: other tests take the second program by its index, as the one that has both
// sponge rows and hash rows.
std::vector<std::string> programs() {
  return {
      "halt",  // program hashing only
      "sponge_init " + kPushTen + "sponge_absorb sponge_squeeze hash pop 5 halt",
      kPushTen + "hash hash halt",
  };
}

// Rounds up to a power of two, so a trace height of 300 gives 512, while 512 stays as it is.
std::size_t height_of(const aet::AlgebraicExecutionTrace& trace) {
  return std::bit_ceil(trace.height());
}

TEST(ByteLookupClosure, TheCascadeServesTheHashTableAndTheLookupTableServesTheCascade) {
  for (const std::string& code : programs()) {
    SCOPED_TRACE(code);
    const aet::AlgebraicExecutionTrace trace = trace_of(code);
    for (const std::size_t factor : {1, 4}) {  // more padding rows change no terminal
      const ByteLookups run(trace, factor * height_of(trace));
      EXPECT_EQ(run.cascade_last(Aux::HashTableServerLogDerivative), run.hash_log_derivative_sum());
      EXPECT_EQ(run.cascade_last(Aux::LookupTableClientLogDerivative),
                run.lookup_last(air::LookupAuxColumn::CascadeTableServerLogDerivative));
      EXPECT_EQ(run.lookup_last(air::LookupAuxColumn::PublicRunningEvaluation),
                run.challenges[orvik_air::challenge_id::ChallengeId::LookupTablePublicTerminal]);
      // Guards against an empty success: if no limb were looked up, both sides would be zero and
      // the equalities above would hold anyway.
      EXPECT_NE(run.hash_log_derivative_sum(), XFieldElement::zero());
    }
  }
}

TEST(ByteLookupClosure, AWrongMultiplicityBreaksTheClosure) {
  const aet::AlgebraicExecutionTrace trace = trace_of(programs()[1]);
  aet::AlgebraicExecutionTrace changed = trace;
  // Records a limb that already has a row, so the number of rows and their bytes stay as they were
  // and just the count in row 3 grows by one. The run therefore needs at least four distinct
  // limbs.
  changed.cascade_multiplicities.record(changed.cascade_multiplicities.entries()[3].first);
  const ByteLookups run(changed, height_of(trace));
  // The hash rows come from the unchanged sections of the trace, so only the cascade side moves.
  EXPECT_NE(run.cascade_last(Aux::HashTableServerLogDerivative), run.hash_log_derivative_sum());
  // The byte lookups still close, because a cascade row looks each of its bytes up once whatever
  // its count is.
  EXPECT_EQ(run.cascade_last(Aux::LookupTableClientLogDerivative),
            run.lookup_last(air::LookupAuxColumn::CascadeTableServerLogDerivative));

  aet::AlgebraicExecutionTrace wrong_bytes = trace;
  // Changes only the server side of the byte lookups: the cascade rows, which are the clients, do
  // not read these counts.
  ++wrong_bytes.lookup_multiplicities[TIP5_LOOKUP.size() - 1];
  const ByteLookups bytes(wrong_bytes, height_of(trace));
  EXPECT_NE(bytes.cascade_last(Aux::LookupTableClientLogDerivative),
            bytes.lookup_last(air::LookupAuxColumn::CascadeTableServerLogDerivative));
}

TEST(CascadeTable, RowsFollowFirstOccurrenceAndBytesAreCountedOnTheirOwn) {
  const aet::AlgebraicExecutionTrace trace = trace_of(programs()[1]);
  const ByteLookups run(trace, height_of(trace));
  const auto& entries = trace.cascade_multiplicities.entries();
  const auto cell = [&](std::size_t r, Col c) { return run.cascade.at(r, c).value(); };
  // Tallied from the real rows alone. Padding rows hold zero bytes too, and counting them would
  // inflate the tally of byte 0.
  std::array<uint64_t, 256> byte_count{};
  bool saw_zero = false;
  for (std::size_t r = 0; r < run.height(); ++r) {
    SCOPED_TRACE(r);
    if (r >= entries.size()) {
      EXPECT_EQ(cell(r, Col::IsPadding), 1u);
      for (const Col c : {Col::InputHighByte, Col::InputLowByte, Col::OutputHighByte,
                          Col::OutputLowByte, Col::LookupMultiplicity}) {
        EXPECT_EQ(cell(r, c), 0u);
      }
      continue;
    }
    // Row r belongs to entry r, so this also pins the order of first occurrence.
    const auto [limb, count] = entries[r];
    EXPECT_EQ(cell(r, Col::IsPadding), 0u);
    // For limb 0x0102 the bytes are 1 and 2, and 256 * 1 + 2 = 258 gives the limb back.
    EXPECT_EQ(256 * cell(r, Col::InputHighByte) + cell(r, Col::InputLowByte), limb);
    EXPECT_EQ(cell(r, Col::OutputHighByte), TIP5_LOOKUP[limb >> 8]);
    EXPECT_EQ(cell(r, Col::OutputLowByte), TIP5_LOOKUP[limb & 0xFF]);
    EXPECT_EQ(cell(r, Col::LookupMultiplicity), count);
    // Both positions go into the same tally, so a limb such as 0x0707 adds 2 to byte 7.
    ++byte_count[cell(r, Col::InputHighByte)];
    ++byte_count[cell(r, Col::InputLowByte)];
    saw_zero = saw_zero || limb == 0;
  }
  EXPECT_TRUE(saw_zero);  // limb 0 gives the row (0, 0, 0, 0, 0, count): T[0] = 0
  // The lookup table's multiplicities count the cascade rows holding each byte.
  for (std::size_t i = 0; i < 256; ++i) {
    // Row i of the lookup table stands for byte i, and its count must not include the cascade's
    // own multiplicities.
    EXPECT_EQ(run.lookup.at(i, air::LookupMainColumn::LookupMultiplicity).value(), byte_count[i])
        << i;
  }
  // The first entry is limb 0 of the first program word's stored form.
  EXPECT_EQ(entries[0].first, trace.program.to_bwords()[0].raw() & 0xFFFF);
  // Padding rows repeat the last real row's sums.
  for (std::size_t r = entries.size(); r < run.height(); ++r) {
    EXPECT_EQ(run.cascade.at(r, Aux::HashTableServerLogDerivative),
              run.cascade.at(entries.size() - 1, Aux::HashTableServerLogDerivative));
  }
}

TEST(CascadeTable, ARowWithEqualBytesLooksTheByteUpTwice) {
  const challenges::Challenges ch = test_tables::random_challenges(3);
  // Two rows are enough for one real row followed by one padding row.
  test_tables::TableMatrices<Col, Aux> t(2);
  aet::AlgebraicExecutionTrace trace(orvik_isa::test_assembly::assemble("halt"));
  // The expected values take this to be the trace's only entry: one row for 0x0707 with count 2.
  trace.cascade_multiplicities.record(0x0707);
  trace.cascade_multiplicities.record(0x0707);
  CascadeTable::fill(t.main.view(), trace);
  CascadeTable::pad(t.main.view(), 1);
  CascadeTable::extend(std::as_const(t.main).view(), t.aux.view(), ch);
  using orvik_air::challenge_id::ChallengeId;
  const BFieldElement byte(7), image(TIP5_LOOKUP[7]);
  const XFieldElement byte_term =
      (ch[ChallengeId::ByteLookupIndeterminate] - ch[ChallengeId::ByteLookupInputWeight] * byte -
       ch[ChallengeId::ByteLookupOutputWeight] * image)
          .inverse();
  // Two equal output bytes T form the limb 256 * T + T = 257 * T; for T = 3 that is 771, or
  // 0x0303.
  const XFieldElement hash_term =
      (ch[ChallengeId::CascadeLookupIndeterminate] -
       ch[ChallengeId::CascadeLookupInputWeight] * BFieldElement(0x0707) -
       ch[ChallengeId::CascadeLookupOutputWeight] * BFieldElement(257 * uint64_t{TIP5_LOOKUP[7]}))
          .inverse();
  // The two doublings have different causes: the byte term counts twice because both bytes of the
  // row are 7, the hash term because the limb was recorded twice. Row 1 is padding and must repeat
  // the sums of row 0.
  for (std::size_t r = 0; r < 2; ++r) {
    EXPECT_EQ(t.at(r, Aux::LookupTableClientLogDerivative), byte_term + byte_term);
    EXPECT_EQ(t.at(r, Aux::HashTableServerLogDerivative), hash_term * BFieldElement(2));
  }
}

}  // namespace
}  // namespace orvik_vm::table::cascade
