/*
 * Checks the program table against values computed independently from the program's words. The
 * programs go through fill, pad and extend in that order; the main columns are compared row by
 * row, and the aux columns at the rows where their value is known from a separate evaluation. The
 * send-chunk update and the panic on a table that is too short are tested on their own.
 */
#include "orvik_vm/table/program/program_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "lumera/panic.h"
#include "orvik_air/cross_table_argument/cross_table_argument.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::table::program {
namespace {

using lumera::math::BFieldElement;
using orvik_air::challenge_id::ChallengeId;
using orvik_air::cross_table_argument::EvalArg;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Main = orvik_air::table::ProgramMainColumn;
using Aux = orvik_air::table::ProgramAuxColumn;
using Tables = test_tables::TableMatrices<Main, Aux>;

// Larger than the longest padded program here (20 rows) and no multiple of 10, so the table has
// padding rows that end a chunk, such as 29 and 59, and stops in the middle of one, at position 3.
constexpr std::size_t kHeight = 64;

// The trace of a run of `code`, or the empty trace of the empty program.
aet::AlgebraicExecutionTrace trace_of(std::string_view code) {
  // The empty program has nothing to run, so its trace is constructed directly.
  if (code.empty()) return aet::AlgebraicExecutionTrace(orvik_isa::program::Program());
  auto run = vm::VM::trace_execution(orvik_isa::test_assembly::assemble(code), {}, {});
  EXPECT_TRUE(run.has_value());
  return std::move(run->trace);
}

// The expected sizes are written out by hand, which also checks the word count and the padded
// length reported by the trace.
struct ProgramCase {
  std::string_view code;
  std::size_t n_words;
  std::size_t table_length;
};
// The cases sit on the rounding boundary. Four pushes of two words and a halt make 9 words, which
// the leading 1 fills up to exactly 10; one more nop makes 10 words, and the 1 then opens a second
// chunk, giving 20.
const ProgramCase kPrograms[] = {
    {"", 0, 10},
    {"push 1 push 2 push 3 push 4 halt", 9, 10},
    {"push 1 push 2 push 3 push 4 nop halt", 10, 20},
};

TEST(ProgramTable, FillAndPad) {
  for (const ProgramCase& c : kPrograms) {
    SCOPED_TRACE(c.code);
    const aet::AlgebraicExecutionTrace trace = trace_of(c.code);
    const std::vector<BFieldElement> words = trace.program.to_bwords();
    ASSERT_EQ(words.size(), c.n_words);
    ASSERT_EQ(trace.padded_program_length(), c.table_length);
    Tables t(kHeight);
    ProgramTable::fill(t.main.view(), trace);
    ProgramTable::pad(t.main.view(), c.table_length);

    for (std::size_t i = 0; i < kHeight; ++i) {
      SCOPED_TRACE(i);
      // Rows fall into three ranges: program words, hash padding up to the table length, and
      // padding rows after it. With 9 words and a length of 10, row 9 is hash padding only, while
      // rows 10 to 63 carry both flags.
      const bool is_word = i < c.n_words;
      const bool filled = i < c.table_length;
      EXPECT_EQ(t.at(i, Main::ProgramAddress), BFieldElement(i));
      const BFieldElement word = is_word ? words[i] : BFieldElement(i == c.n_words ? 1 : 0);
      EXPECT_EQ(t.at(i, Main::ProgramWord), word);
      EXPECT_EQ(t.at(i, Main::InstructionLookupMultiplicity),
                BFieldElement(is_word ? trace.instruction_multiplicities[i] : 0));
      EXPECT_EQ(t.at(i, Main::ChunkPosition), BFieldElement(i % 10));
      // Multiplying by the distance avoids recomputing the inverse: position 3 has distance 6 and
      // must give 1, while at position 9 the distance is 0 and so is the product.
      const BFieldElement distance = BFieldElement(9) - BFieldElement(i % 10);
      EXPECT_EQ(t.at(i, Main::ChunkEndDistanceInverse) * distance,
                BFieldElement(i % 10 == 9 ? 0 : 1));
      EXPECT_EQ(t.at(i, Main::IsHashPadding), BFieldElement(is_word ? 0 : 1));
      EXPECT_EQ(t.at(i, Main::IsPadding), BFieldElement(filled ? 0 : 1));
    }
  }
}

// The chunks of the padded word sequence (words, 1, zeros up to a multiple of 10), each
// evaluated in PrepareChunkIndeterminate with a leading 1, evaluated in SendChunkIndeterminate.
XFieldElement expected_send_chunk(const std::vector<BFieldElement>& words,
                                  const challenges::Challenges& ch) {
  std::vector<BFieldElement> padded = words;
  padded.push_back(BFieldElement::one());
  // Rounds up to whole chunks and appends zeros: 10 entries stay 10, while 11 become 20. The 1 is
  // pushed first, so even the empty program has one chunk.
  padded.resize((padded.size() + 9) / 10 * 10);
  XFieldElement sent = XFieldElement::one();
  for (std::size_t start = 0; start < padded.size(); start += 10) {
    const std::span<const BFieldElement> chunk(padded.data() + start, 10);
    // Each chunk starts afresh from 1, which is what the restart at chunk position 0 does in the
    // table.
    const XFieldElement chunk_value = EvalArg::compute_terminal(
        chunk, XFieldElement::one(), ch[ChallengeId::PrepareChunkIndeterminate]);
    sent = sent * ch[ChallengeId::SendChunkIndeterminate] + chunk_value;
  }
  return sent;
}

// The server side of the instruction lookup: the sum over all addresses below the program
// length of multiplicity / (indeterminate - compressed (address, word, next word)).
XFieldElement expected_log_derivative(const std::vector<BFieldElement>& words,
                                      const std::vector<uint32_t>& multiplicities,
                                      const challenges::Challenges& ch) {
  XFieldElement sum = XFieldElement::zero();
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The word after the last one is the leading 1 of the hash padding, which the table holds in
    // the row following the program.
    const BFieldElement next = i + 1 < words.size() ? words[i + 1] : BFieldElement::one();
    const XFieldElement compressed = ch[ChallengeId::ProgramAddressWeight] * BFieldElement(i) +
                                     ch[ChallengeId::ProgramInstructionWeight] * words[i] +
                                     ch[ChallengeId::ProgramNextInstructionWeight] * next;
    sum = sum + (ch[ChallengeId::InstructionLookupIndeterminate] - compressed).inverse() *
                    BFieldElement(multiplicities[i]);
  }
  return sum;
}

TEST(ProgramTable, ExtendSendsTheChunksAndServesTheLookup) {
  // The same challenges go into extend and into the expected values, otherwise the two could not
  // agree.
  const challenges::Challenges ch = test_tables::random_challenges(117);
  for (const ProgramCase& c : kPrograms) {
    SCOPED_TRACE(c.code);
    const aet::AlgebraicExecutionTrace trace = trace_of(c.code);
    const std::vector<BFieldElement> words = trace.program.to_bwords();
    Tables t(kHeight);
    ProgramTable::fill(t.main.view(), trace);
    ProgramTable::pad(t.main.view(), c.table_length);
    ProgramTable::extend(std::as_const(t.main).view(), t.aux.view(), ch);

    // The last row is a padding row in all cases, so it shows the final values after every chunk
    // and lookup term.
    const std::size_t last = kHeight - 1;
    EXPECT_EQ(t.at(last, Aux::SendChunkRunningEvaluation), expected_send_chunk(words, ch));
    // Padding rows, those ending a chunk included, send nothing.
    EXPECT_EQ(t.at(c.table_length - 1, Aux::SendChunkRunningEvaluation),
              t.at(last, Aux::SendChunkRunningEvaluation));
    // Row 0 is at chunk position 0 and completes no chunk, so the evaluation still has its initial
    // value 1.
    EXPECT_EQ(t.at(0, Aux::SendChunkRunningEvaluation), XFieldElement::one());

    EXPECT_TRUE(t.at(0, Aux::InstructionLookupLogDerivative).is_zero());
    const XFieldElement lookup =
        expected_log_derivative(words, trace.instruction_multiplicities, ch);
    EXPECT_EQ(t.at(last, Aux::InstructionLookupLogDerivative), lookup);
    // Without program words there are no addresses to sum over.
    if (c.n_words == 0) {
      EXPECT_TRUE(lookup.is_zero());
    }
    // Each row holds the sum before its own term: row n has every address's.
    EXPECT_EQ(t.at(c.n_words, Aux::InstructionLookupLogDerivative), lookup);

    // One step from the initial 1 gives 1 * indeterminate + word.
    EXPECT_EQ(t.at(0, Aux::PrepareChunkRunningEvaluation),
              ch[ChallengeId::PrepareChunkIndeterminate] + t.at(0, Main::ProgramWord));
    // A chunk restarts its evaluation at position 0.
    EXPECT_EQ(t.at(10, Aux::PrepareChunkRunningEvaluation),
              ch[ChallengeId::PrepareChunkIndeterminate] + t.at(10, Main::ProgramWord));
  }
}

// Of the four rows, only the one at position 9 without the padding flag may change the evaluation;
// the others must return the previous value as it was.
TEST(ProgramTable, UpdateSendChunkOnlyForNonPaddingChunkEnds) {
  const challenges::Challenges ch = test_tables::random_challenges(3);
  const XFieldElement previous(BFieldElement(5), BFieldElement(6), BFieldElement(7));
  const XFieldElement prepared(BFieldElement(11), BFieldElement(12), BFieldElement(13));
  struct Case {
    uint64_t chunk_position, is_padding;
    bool sends;
  };
  for (const Case& c :
       {Case{9, 0, true}, Case{9, 1, false}, Case{8, 0, false}, Case{0, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.chunk_position << " " << c.is_padding);
    // The columns not set below stay zero, as the update depends on the chunk position and the
    // padding flag alone.
    std::vector<BFieldElement> row(7);
    row[local_index(Main::ChunkPosition)] = BFieldElement(c.chunk_position);
    row[local_index(Main::IsPadding)] = BFieldElement(c.is_padding);
    const master_table::ConstMainRow view(row.data(), row.size(), 1);
    EXPECT_EQ(update_send_chunk_running_evaluation(previous, view, ch, prepared),
              c.sends ? previous * ch[ChallengeId::SendChunkIndeterminate] + prepared : previous);
  }
  // One column short of the table's width must panic before anything is read from the row.
  std::vector<BFieldElement> short_row(6);
  EXPECT_THAT(
      [&] {
        (void)update_send_chunk_running_evaluation(
            previous, master_table::ConstMainRow(short_row.data(), 6, 1), ch, prepared);
      },
      ThrowsMessage<lumera::Panic>(HasSubstr("7 columns")));
}

TEST(ProgramTable, FillNeedsRoomForThePaddedProgram) {
  // The 10 words alone would fit into 16 rows; it is the padded length of 20 that does not.
  const aet::AlgebraicExecutionTrace trace = trace_of(kPrograms[2].code);  // 20 rows
  Tables t(16);
  EXPECT_THAT([&] { ProgramTable::fill(t.main.view(), trace); },
              ThrowsMessage<lumera::Panic>(HasSubstr("assertion failed: index < dim")));
}

}  // namespace
}  // namespace orvik_vm::table::program
