/*
 * Checks the hash table's main and auxiliary columns against separate computations. Single state
 * words are split into limbs and put back together, and a traced permutation is replayed round by
 * round from its rows. The remaining tests run a small assembly program through HashRun, which
 * fills, pads and extends the table in that order, since the auxiliary columns accumulate over
 * finished main rows. Their expected values come from the program words and from fresh Tip5
 * permutations. They are read off the last row, which works because padding rows leave the
 * accumulators alone.
 */
#include "orvik_vm/table/hash/hash_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <numeric>
#include <random>
#include <string>

#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"
#include "lumera/tip5/tip5_constants.h"
#include "orvik_air/cross_table_argument/cross_table_argument.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::table::hash {
namespace {

using lumera::math::XFieldElement;
using lumera::tip5::Tip5;
using lumera::tip5::TIP5_MDS_COLUMN;
using orvik_air::challenge_id::ChallengeId;
using orvik_air::challenge_id::kHashStateWeights;
using orvik_air::cross_table_argument::EvalArg;
using Aux = orvik_air::table::HashAuxColumn;
using Tables = test_tables::TableMatrices<HashMainColumn, Aux>;
using testing::HasSubstr;
using testing::ThrowsMessage;

constexpr uint64_t kP = BFieldElement::kP;

// The value of state word i in `row`, from its In limbs (i < 4) or its own column.
BFieldElement state_word(const HashRow& row, std::size_t i, std::size_t limbs = kLimbsIn) {
  if (i >= 4) return row[kState4 + i - 4];
  const std::size_t l = limbs + 4 * i;
  return recompose_limbs(row[l], row[l + 1], row[l + 2], row[l + 3]);
}

TEST(HashTable, LimbsRecomposeToTheWordAndTheGapInverseVanishesOnlyOnAFullHighHalf) {
  std::mt19937_64 rng(40);
  std::vector<BFieldElement> values = {
      BFieldElement(0), BFieldElement(1), BFieldElement(kP - 1), BFieldElement(uint64_t{1} << 32),
      BFieldElement((uint64_t{1} << 32) - 1), BFieldElement(kP - 2),
      // the one stored word with high half 2^32 - 1
      BFieldElement::from_raw(0xFFFF'FFFF'0000'0000)};
  for (int k = 0; k < 200; ++k) values.push_back(lumera::math::sample_bfield_element(rng));
  for (const BFieldElement x : values) {
    SCOPED_TRACE(testing::Message() << "value " << x.value());
    PermutationState state{};
    // The factors 1 to 4 give each limb group a different word unless x is zero, so swapped groups
    // show up. Word 0 is x itself, which keeps the special values above intact.
    for (std::size_t i = 0; i < 4; ++i) state[i] = x * BFieldElement(i + 1);
    const HashRow row = trace_row_to_table_row(state, 2);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(state_word(row, i), state[i]);
      const uint64_t high = state[i].raw() >> 32;
      const BFieldElement inverse = row[kStateInverse + i];
      // The column holds the inverse of 2^32 - 1 - high, with high taken from the stored form
      // raw(), not from value(). For a full high half that difference is 0, which has no inverse,
      // and the column must hold 0 instead.
      EXPECT_EQ(inverse.is_zero(), high == 0xFFFF'FFFF);
      if (high != 0xFFFF'FFFF) {
        EXPECT_EQ(inverse * BFieldElement(0xFFFF'FFFF - high), BFieldElement::one());
      }
    }
  }
}

// One round from a row alone: the S-box images of words 0..3 are the Out limbs, words 4..15
// go to the seventh power, then the MDS matrix and the row's round constants.
PermutationState round_from_row(const HashRow& row) {
  PermutationState boxed;
  // The Out limbs are taken as given, so a wrong S-box image in a row surfaces as a mismatch with
  // the row after it.
  for (std::size_t i = 0; i < 4; ++i) boxed[i] = state_word(row, i, kLimbsOut);
  for (std::size_t i = 4; i < kStateSize; ++i) {
    const BFieldElement x = row[kState4 + i - 4];
    const BFieldElement x2 = x * x;
    boxed[i] = x2 * x2 * x2 * x;
  }
  PermutationState next;
  for (std::size_t i = 0; i < kStateSize; ++i) {
    // TIP5_MDS_COLUMN is the first column of the circulant: entry (i, j) is c[(i - j) mod 16].
    BFieldElement sum = row[kRoundConstant + i];
    for (std::size_t j = 0; j < kStateSize; ++j) {
      // Adding kStateSize first keeps the difference from going below zero: i = 2 and j = 5 give
      // (2 + 16 - 5) % 16 = 13, which is -3 mod 16.
      sum += BFieldElement(TIP5_MDS_COLUMN[(i + kStateSize - j) % kStateSize]) * boxed[j];
    }
    next[i] = sum;
  }
  return next;
}

TEST(HashTable, RowsOfATracedPermutationReproduceItRoundByRound) {
  std::mt19937_64 rng(41);
  Tip5 tip5 = Tip5::new_variable_length();
  for (BFieldElement& x : tip5.state) x = lumera::math::sample_bfield_element(rng);
  // Copied before tracing, so the reference starts from the same state whatever trace() leaves in
  // tip5.
  const PermutationState input = tip5.state;
  const auto rows = trace_to_table_rows(tip5.trace());
  Tip5 reference;
  reference.state = input;
  reference.permutation();
  for (std::size_t i = 0; i < kStateSize; ++i) EXPECT_EQ(state_word(rows[0], i), input[i]);
  for (std::size_t k = 0; k + 1 < kNumTraceStates; ++k) {
    SCOPED_TRACE(testing::Message() << "round " << k);
    const PermutationState next = round_from_row(rows[k]);
    for (std::size_t i = 0; i < kStateSize; ++i) EXPECT_EQ(state_word(rows[k + 1], i), next[i]);
  }
  for (std::size_t i = 0; i < kStateSize; ++i) {
    EXPECT_EQ(state_word(rows[kNumTraceStates - 1], i), reference.state[i]);
  }
}

aet::AlgebraicExecutionTrace trace_of(const std::string& code) {
  auto run = vm::VM::trace_execution(orvik_isa::test_assembly::assemble(code), {}, {});
  if (!run) lumera::panic("the test program failed");
  return std::move(run->trace);
}

// Words 1..10 pushed, so st0 = 10: the rate the `hash` and `sponge_absorb` see.
const std::string kPushTen =
    "push 1 push 2 push 3 push 4 push 5 push 6 push 7 push 8 push 9 push 10 ";
// kPushTen has to be defined above this string: globals of one file are initialised in order of
// definition. The squeeze leaves its ten words on the stack, where `hash` takes them as input.
const std::string kSpongeAndHash =
    "sponge_init " + kPushTen + "sponge_absorb sponge_squeeze hash pop 5 halt";

// Members are initialised in the order they are declared, and length is computed from trace,
// height from length and tables from height, so reordering the declarations would read values not
// yet set.
struct HashRun {
  // The height is the smallest power of two above length, so at least one padding row exists:
  // length 7 gives 8 and length 8 gives 16. The extra factor must itself be a power of two for the
  // height to remain one.
  explicit HashRun(const std::string& code, std::size_t extra_height_factor = 1)
      : trace(trace_of(code)),
        length(trace.program_hash_trace.n_rows() + trace.sponge_trace.n_rows() +
               trace.hash_trace.n_rows()),
        height(std::bit_ceil(length + 1) * extra_height_factor),
        challenges(test_tables::random_challenges(7)),
        tables(height) {
    HashTable::fill(tables.main.view(), trace);
    HashTable::pad(tables.main.view(), length);
    HashTable::extend(std::as_const(tables.main).view(), tables.aux.view(), challenges);
  }
  HashRow row(std::size_t r) const {
    HashRow out;
    for (std::size_t c = 0; c < kNumColumns; ++c) out[c] = tables.main(r, c);
    return out;
  }
  XFieldElement at(std::size_t r, Aux c) const { return tables.at(r, c); }
  XFieldElement last(Aux c) const { return at(height - 1, c); }

  aet::AlgebraicExecutionTrace trace;
  std::size_t length;
  std::size_t height;
  challenges::Challenges challenges;
  Tables tables;
};

TEST(HashTable, FillCopiesTheThreeSectionsWithTheirModesAndPadWritesHashRowsOfTheZeroState) {
  const HashRun run(kSpongeAndHash);
  // Rows [0, a) hash the program, [a, a + b) belong to the sponge and [a + b, length) to `hash`.
  const std::size_t a = run.trace.program_hash_trace.n_rows();
  const std::size_t b = run.trace.sponge_trace.n_rows();
  ASSERT_EQ(b, 1 + 6 + 6);
  ASSERT_EQ(run.trace.hash_trace.n_rows(), 6u);
  HashRow padding = trace_row_to_table_row({}, 0);
  padding[kCi] = BFieldElement(18);
  for (std::size_t r = 0; r < run.height; ++r) {
    SCOPED_TRACE(r);
    const HashRow row = run.row(r);
    const uint64_t mode = r < a ? 1 : r < a + b ? 2 : r < run.length ? 3 : 0;
    EXPECT_EQ(row[kMode].value(), mode);
    if (mode == 0) {
      EXPECT_EQ(row, padding);
      continue;
    }
    const aet::Table& source = mode == 1   ? run.trace.program_hash_trace
                               : mode == 2 ? run.trace.sponge_trace
                                           : run.trace.hash_trace;
    const std::size_t offset = mode == 1 ? 0 : mode == 2 ? a : a + b;
    for (std::size_t c = kCi; c < kNumColumns; ++c) EXPECT_EQ(row[c], source.at(r - offset, c));
  }
  EXPECT_EQ(run.row(a)[kCi].value(), 40u);  // sponge_init
  EXPECT_EQ(run.row(a + 1)[kCi].value(), 34u);
  EXPECT_EQ(run.row(a + 7)[kCi].value(), 56u);

  Tables short_tables(run.length - 1);
  EXPECT_THAT([&] { HashTable::fill(short_tables.main.view(), run.trace); },
              ThrowsMessage<lumera::Panic>(HasSubstr("too short")));
}

TEST(HashTable, RunningEvaluationsMatchTheProgramAndThePermutationsThemselves) {
  const HashRun run(kSpongeAndHash);
  const auto& ch = run.challenges;

  // The program's padded words, chunk by chunk.
  std::vector<BFieldElement> words = run.trace.program.to_bwords();
  // The one is added even when the length is already a multiple of ten: 23 words grow to 30, and
  // so do 20.
  words.push_back(BFieldElement::one());
  while (words.size() % 10 != 0) words.push_back(BFieldElement());
  XFieldElement chunks = XFieldElement::one();
  // Ten words are folded into one element, which is then folded into the outer evaluation with a
  // second challenge, so order matters both within a chunk and between chunks.
  for (std::size_t k = 0; k < words.size(); k += 10) {
    const XFieldElement chunk =
        EvalArg::compute_terminal(std::span(words).subspan(k, 10), XFieldElement::one(),
                                  ch[ChallengeId::PrepareChunkIndeterminate]);
    chunks = chunks * ch[ChallengeId::SendChunkIndeterminate] + chunk;
  }
  EXPECT_EQ(run.last(Aux::ReceiveChunkRunningEvaluation), chunks);

  // sponge_init, then absorb of st0 .. st9 = 10 .. 1 into the zero state, then squeeze of
  // the result, which `hash` then hashes.
  const auto weighted = [&](std::span<const BFieldElement> words) {
    XFieldElement sum = XFieldElement::zero();
    for (std::size_t i = 0; i < words.size(); ++i) sum += ch[kHashStateWeights[i]] * words[i];
    return sum;
  };
  Tip5 sponge = Tip5::new_variable_length();
  for (std::size_t i = 0; i < 10; ++i) sponge.state[i] = BFieldElement(10 - i);
  // Absorb enters the evaluation with the rate as it stands before the permutation, so it is saved
  // before permutation() overwrites it.
  const Tip5::State absorbed = sponge.state;
  sponge.permutation();
  const XFieldElement alpha = ch[ChallengeId::SpongeIndeterminate];
  const XFieldElement ci = ch[ChallengeId::HashCurrentInstructionWeight];
  XFieldElement expected = XFieldElement::one();
  expected = expected * alpha + ci * BFieldElement(40);
  expected = expected * alpha + ci * BFieldElement(34) + weighted(std::span(absorbed).first(10));
  // Squeeze contributes the words it hands out, the state left by the absorb's permutation, and
  // not the result of its own.
  expected =
      expected * alpha + ci * BFieldElement(56) + weighted(std::span(sponge.state).first(10));
  EXPECT_EQ(run.last(Aux::SpongeRunningEvaluation), expected);

  Tip5 fixed = Tip5::new_fixed_length();
  std::copy_n(sponge.state.begin(), 10, fixed.state.begin());
  const Tip5::State hashed = fixed.state;
  fixed.permutation();
  // The running evaluation starts at one and sees a single `hash`, so its first step 1 *
  // indeterminate + input is also its last.
  EXPECT_EQ(run.last(Aux::HashInputRunningEvaluation),
            ch[ChallengeId::HashInputIndeterminate] + weighted(std::span(hashed).first(10)));
  EXPECT_EQ(run.last(Aux::HashDigestRunningEvaluation),
            ch[ChallengeId::HashDigestIndeterminate] + weighted(std::span(fixed.state).first(5)));
}

TEST(HashTable, WhichRowsTakePartInWhichArgument) {
  const HashRun run(kSpongeAndHash);
  const std::size_t a = run.trace.program_hash_trace.n_rows();
  const auto aux_row = [&](std::size_t r) {
    std::vector<XFieldElement> out;
    for (std::size_t c = 0; c < run.tables.aux.n_columns(); ++c)
      out.push_back(run.tables.aux(r, c));
    return out;
  };
  // Lists the auxiliary columns that row r moves. Row 0 has no predecessor and is compared with
  // the starting values: one for the four running evaluations and, through the resize, zero for
  // the sixteen log derivatives in columns 4 to 19.
  const auto changed = [&](std::size_t r) {
    const auto before = r == 0
                            ? std::vector<XFieldElement>{XFieldElement::one(), XFieldElement::one(),
                                                         XFieldElement::one(), XFieldElement::one()}
                            : aux_row(r - 1);
    std::vector<XFieldElement> padded = before;
    padded.resize(20, XFieldElement::zero());
    const auto now = aux_row(r);
    std::vector<std::size_t> out;
    for (std::size_t c = 0; c < 20; ++c) {
      if (now[c] != padded[c]) out.push_back(c);
    }
    return out;
  };
  std::vector<std::size_t> lookups(16);
  std::iota(lookups.begin(), lookups.end(), 4);
  std::vector<std::size_t> chunk_and_lookups = {0};
  chunk_and_lookups.insert(chunk_and_lookups.end(), lookups.begin(), lookups.end());
  std::vector<std::size_t> sponge_and_lookups = {3};
  sponge_and_lookups.insert(sponge_and_lookups.end(), lookups.begin(), lookups.end());
  std::vector<std::size_t> input_and_lookups = {1};
  input_and_lookups.insert(input_and_lookups.end(), lookups.begin(), lookups.end());
  using V = std::vector<std::size_t>;
  EXPECT_EQ(changed(0), chunk_and_lookups);  // program hashing, round 0
  EXPECT_EQ(changed(1), lookups);            // rounds 1..4 only look up
  // Round 5 holds a permutation's final state, to which no S-box is applied any more, so the
  // lookups stop there.
  EXPECT_EQ(changed(5), V{});                // round 5 of program hashing
  EXPECT_EQ(changed(a), V{3});               // sponge_init
  EXPECT_EQ(run.at(a, Aux::SpongeRunningEvaluation),
            run.at(a - 1, Aux::SpongeRunningEvaluation) *
                    run.challenges[ChallengeId::SpongeIndeterminate] +
                run.challenges[ChallengeId::HashCurrentInstructionWeight] * BFieldElement(40));
  // After the single sponge_init row, absorb occupies a + 1 to a + 6, squeeze a + 7 to a + 12 and
  // hash a + 13 to a + 18.
  EXPECT_EQ(changed(a + 1), sponge_and_lookups);  // sponge_absorb, round 0
  EXPECT_EQ(changed(a + 6), V{});                 // its round 5
  EXPECT_EQ(changed(a + 13), input_and_lookups);  // hash, round 0
  EXPECT_EQ(changed(a + 18), V{2});               // hash, round 5: the digest only
  for (std::size_t r = run.length; r < run.height; ++r) EXPECT_EQ(changed(r), V{}) << r;
}

}  // namespace
}  // namespace orvik_vm::table::hash
