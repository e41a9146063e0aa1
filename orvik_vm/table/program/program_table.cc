/*
 * Builds the program table in three steps that must run in order: fill writes the program words
 * and their hash-input padding, pad completes the remaining rows, and extend derives the aux
 * columns from the finished main columns. Fill and pad share one helper for addresses and chunk
 * positions, which keeps both sequences unbroken where one step hands over to the other. The two
 * padding flags written there steer extend: one ends the lookup terms, the other ends the sending
 * of chunks.
 */
#include "orvik_vm/table/program/program_table.h"

#include <array>
#include <span>
#include <vector>

#include "lumera/panic.h"
#include "orvik_air/table/table_column.h"

namespace orvik_vm::table::program {
namespace {

using lumera::math::BFieldElement;
using orvik_air::challenge_id::ChallengeId;
using orvik_air::table::local_index;
using Main = orvik_air::table::ProgramMainColumn;
using Aux = orvik_air::table::ProgramAuxColumn;

constexpr std::size_t kChunkSize = 10;
constexpr std::size_t kNumMainColumns = orvik_air::table::kColumnCount<Main>;

// ChunkEndDistanceInverse by chunk position: the inverse of (9 - position), 0 at 9.
const std::array<BFieldElement, kChunkSize>& chunk_end_distance_inverses() {
  // Built on the first call and reused afterwards; initialization of a function-local static is
  // thread-safe.
  static const std::array<BFieldElement, kChunkSize> inverses = [] {
    std::array<BFieldElement, kChunkSize> out{};
    // Stops before position 9, where the distance is 0 and has no inverse, so that entry keeps its
    // initial zero. Position 0 gets the inverse of 9 and position 8 the inverse of 1.
    for (std::size_t p = 0; p + 1 < kChunkSize; ++p) {
      out[p] = BFieldElement(kChunkSize - 1 - p).inverse();
    }
    return out;
  }();
  return inverses;
}

// A template so that mutable and const views share the same lookup by column name.
template <typename View>
auto column(View view, Main c) {
  return view.contiguous_column(local_index(c));
}

// Address, chunk position and its end-distance inverse of rows [begin, end).
void write_addresses(MainView main, std::size_t begin, std::size_t end) {
  const auto address = column(main, Main::ProgramAddress);
  const auto position = column(main, Main::ChunkPosition);
  const auto inverse = column(main, Main::ChunkEndDistanceInverse);
  const auto& inverses = chunk_end_distance_inverses();
  // Values depend on the absolute row index alone, so a later call can continue at any row. Row 23
  // gets address 23, position 3 and the inverse of 6.
  for (std::size_t i = begin; i < end; ++i) {
    address[i] = BFieldElement(i);
    position[i] = BFieldElement(i % kChunkSize);
    inverse[i] = inverses[i % kChunkSize];
  }
}

}  // namespace

static_assert(master_table::TraceTable<ProgramTable>);

void ProgramTable::fill(MainView main, const aet::AlgebraicExecutionTrace& aet) {
  master_table::check_main_view(orvik_air::table::TableId::Program, main);
  const std::vector<BFieldElement> words = aet.program.to_bwords();
  const std::size_t n = words.size();
  const std::size_t table_length = aet.padded_program_length();
  // Checked before the first write, so a table that is too short is left untouched.
  LUMERA_CHECK(main.n_rows() >= table_length, "assertion failed: index < dim");
  LUMERA_CHECK(aet.instruction_multiplicities.size() >= n,
               "program table: fewer instruction multiplicities than program words");

  write_addresses(main, 0, table_length);
  const auto word = column(main, Main::ProgramWord);
  const auto multiplicity = column(main, Main::InstructionLookupMultiplicity);
  const auto is_hash_padding = column(main, Main::IsHashPadding);
  // Word and multiplicity are written for program words only. The rows after them keep what the
  // view held, so the zeros expected there must already be in place.
  for (std::size_t i = 0; i < n; ++i) {
    word[i] = words[i];
    multiplicity[i] = BFieldElement(aet.instruction_multiplicities[i]);
  }
  // This index is in range because the padded length is at least n + 1: 9 words give 10 rows, and
  // 10 words give 20.
  word[n] = BFieldElement::one();  // the hash-input padding's leading 1
  for (std::size_t i = n; i < table_length; ++i) is_hash_padding[i] = BFieldElement::one();
}

void ProgramTable::pad(MainView main, std::size_t table_length) {
  master_table::check_main_view(orvik_air::table::TableId::Program, main);
  const std::size_t height = main.n_rows();
  // A full table needs no padding.
  if (table_length >= height) return;
  write_addresses(main, table_length, height);
  // Both flags are needed: extend skips lookup terms by IsHashPadding and stops sending chunks by
  // IsPadding.
  for (const Main flag : {Main::IsHashPadding, Main::IsPadding}) {
    const auto values = column(main, flag);
    std::fill(values.begin() + static_cast<std::ptrdiff_t>(table_length), values.end(),
              BFieldElement::one());
  }
}

void ProgramTable::extend(ConstMainView main, AuxView aux,
                          const challenges::Challenges& challenges) {
  master_table::check_views(orvik_air::table::TableId::Program, main, aux);
  const std::size_t height = main.n_rows();
  LUMERA_CHECK(height > 0, "program table: the table must have at least one row");

  const auto address = column(main, Main::ProgramAddress);
  const auto word = column(main, Main::ProgramWord);
  const auto multiplicity = column(main, Main::InstructionLookupMultiplicity);
  const auto position = column(main, Main::ChunkPosition);
  const auto is_hash_padding = column(main, Main::IsHashPadding);
  const auto log_derivative =
      aux.contiguous_column(local_index(Aux::InstructionLookupLogDerivative));
  const auto prepare = aux.contiguous_column(local_index(Aux::PrepareChunkRunningEvaluation));
  const auto send = aux.contiguous_column(local_index(Aux::SendChunkRunningEvaluation));

  const XFieldElement lookup_indeterminate =
      challenges[ChallengeId::InstructionLookupIndeterminate];
  const XFieldElement address_weight = challenges[ChallengeId::ProgramAddressWeight];
  const XFieldElement instruction_weight = challenges[ChallengeId::ProgramInstructionWeight];
  const XFieldElement next_instruction_weight =
      challenges[ChallengeId::ProgramNextInstructionWeight];
  const XFieldElement prepare_indeterminate = challenges[ChallengeId::PrepareChunkIndeterminate];

  XFieldElement d = XFieldElement::zero();
  XFieldElement p = XFieldElement::one();
  XFieldElement s = XFieldElement::one();
  for (std::size_t i = 0; i < height; ++i) {
    // Stored before this row's term is added, so row 0 holds zero and the first row after the
    // program words holds the complete sum.
    log_derivative[i] = d;
    // The last row has no next word; it is always hash padding, so it adds no term.
    if (i + 1 < height && !is_hash_padding[i].is_one()) {
      // For the last program word, word[i + 1] is the leading 1 of the hash padding, so that 1 is
      // part of the lookup entry.
      const XFieldElement compressed = address_weight * address[i] + instruction_weight * word[i] +
                                       next_instruction_weight * word[i + 1];
      d = d + (lookup_indeterminate - compressed).inverse() * multiplicity[i];
    }
    // Restarts from 1 at chunk position 0, so a chunk's value depends on its own ten words. This
    // must precede the send update, which takes the new value.
    p = (position[i].is_zero() ? XFieldElement::one() : p) * prepare_indeterminate + word[i];
    prepare[i] = p;
    s = update_send_chunk_running_evaluation(s, main.row(i), challenges, p);
    send[i] = s;
  }
}

XFieldElement update_send_chunk_running_evaluation(XFieldElement previous, ConstMainRow row,
                                                   const challenges::Challenges& challenges,
                                                   XFieldElement prepare_chunk_running_evaluation) {
  LUMERA_CHECK(row.size() >= kNumMainColumns, "program table: a row has 7 columns");
  const bool is_padding = row[local_index(Main::IsPadding)].is_one();
  const bool ends_chunk = row[local_index(Main::ChunkPosition)].value() == kChunkSize - 1;
  // IsHashPadding plays no part here, because the program's last chunk includes its hash padding
  // and must be sent. With a padded length of 10, row 9 sends, while row 19 ends a chunk but is a
  // padding row and sends nothing.
  if (is_padding || !ends_chunk) return previous;
  // Starting from 1, two chunks c0 and c1 with indeterminate z give z * z + c0 * z + c1, so the
  // order of the chunks matters.
  return previous * challenges[ChallengeId::SendChunkIndeterminate] +
         prepare_chunk_running_evaluation;
}

}  // namespace orvik_vm::table::program
