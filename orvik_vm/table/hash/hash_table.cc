/*
 * Lays the three hash sections of a trace end to end in the main columns, pads the rest, and then
 * folds the rows into the auxiliary columns that other tables are compared with. The calls go
 * fill, pad, extend, as extend reads the Mode of every row to decide what that row contributes.
 * Rounds 0 and 5 carry the words exchanged with the program table and the processor, while rounds
 * 0 to 4 carry the limb lookups. Extend keeps its accumulators across rows, so it must visit them
 * from top to bottom.
 */
#include "orvik_vm/table/hash/hash_table.h"

#include <array>
#include <span>

#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "orvik_isa/instruction/instruction.h"

namespace orvik_vm::table::hash {
namespace {

using lumera::math::XFieldElement;
using orvik_air::challenge_id::ChallengeId;
using orvik_air::challenge_id::kHashStateWeights;
using orvik_isa::instruction::Instruction;
using orvik_isa::instruction::InstructionKind;
using Aux = orvik_air::table::HashAuxColumn;
using Mode = orvik_air::table::HashTableMode;

constexpr std::size_t kNumAuxColumns = orvik_air::table::kColumnCount<Aux>;
constexpr std::size_t kNumLookups = 16;  // four limbs of each of the first four words
constexpr std::size_t kRate = 10;
constexpr std::size_t kDigestLength = 5;
constexpr std::size_t kLastRound = kNumTraceStates - 1;
constexpr std::size_t kLogDerivatives = local_index(Aux::State0Limb3CascadeLogDerivative);
// The sixteen limb columns are the last auxiliary ones, so kLogDerivatives + j stays in range for
// every lookup j.
static_assert(kNumAuxColumns == kLogDerivatives + kNumLookups);

const BFieldElement kHashOpcode = Instruction(InstructionKind::Hash).opcode_b();
const BFieldElement kSpongeInitOpcode = Instruction(InstructionKind::SpongeInit).opcode_b();

// 2^(16 l) * 2^-64 for limb l; 2^64 is 2^32 - 1 modulo p.
const std::array<BFieldElement, 4> kLimbWeights = [] {
  const BFieldElement inverse_r = BFieldElement(0xFFFF'FFFFull).inverse();
  std::array<BFieldElement, 4> out{};
  // The largest shift is 48, so the power always fits in 64 bits.
  for (std::size_t l = 0; l < 4; ++l) out[l] = BFieldElement(uint64_t{1} << (16 * l)) * inverse_r;
  return out;
}();

void copy_section(const aet::Table& rows, MainView main, std::size_t begin, Mode mode) {
  for (std::size_t c = 0; c < kNumColumns; ++c) {
    const std::span<BFieldElement> column = main.contiguous_column(c);
    for (std::size_t r = 0; r < rows.n_rows(); ++r) column[begin + r] = rows.at(r, c);
  }
  // Runs after the copy because the copied Mode cells would otherwise overwrite the section's own
  // mode.
  const std::span<BFieldElement> modes = main.contiguous_column(kMode);
  for (std::size_t r = 0; r < rows.n_rows(); ++r) {
    modes[begin + r] = BFieldElement(static_cast<uint64_t>(mode));
  }
}

// Replaces each of the values by its inverse: one inversion and three products per value.
// REQUIRES: no value is zero (Panic otherwise).
void invert_all(std::array<XFieldElement, kNumLookups>& values) {
  std::array<XFieldElement, kNumLookups> prefix;
  XFieldElement acc = XFieldElement::one();
  for (std::size_t j = 0; j < kNumLookups; ++j) {
    // Holds the product of all values before j. For 2, 4, 5 the prefixes are 1, 2, 8 and the full
    // product is 40.
    prefix[j] = acc;
    acc *= values[j];
  }
  XFieldElement inverse = acc.inverse();
  // Walks backwards with the inverse of the product of values 0 to j. In the example 1/40 * 8 =
  // 1/5, then 1/8 * 2 = 1/4, then 1/2 * 1 = 1/2.
  for (std::size_t j = kNumLookups; j-- > 0;) {
    // Saved first, because the slot is overwritten before the value is multiplied out of the
    // running inverse.
    const XFieldElement value = values[j];
    values[j] = inverse * prefix[j];
    inverse *= value;
  }
}

}  // namespace

static_assert(master_table::TraceTable<HashTable>);

BFieldElement recompose_limbs(BFieldElement limb3, BFieldElement limb2, BFieldElement limb1,
                              BFieldElement limb0) {
  // The stored word 2^32 - 1 has limbs 0, 0, 0xFFFF, 0xFFFF; multiplied by the inverse of 2^32 - 1
  // it gives the field element 1.
  return kLimbWeights[3] * limb3 + kLimbWeights[2] * limb2 + kLimbWeights[1] * limb1 +
         kLimbWeights[0] * limb0;
}

void HashTable::fill(MainView main, const aet::AlgebraicExecutionTrace& aet) {
  master_table::check_main_view(orvik_air::table::TableId::Hash, main);
  const std::size_t a = aet.program_hash_trace.n_rows();
  const std::size_t b = aet.sponge_trace.n_rows();
  const std::size_t c = aet.hash_trace.n_rows();
  // Checked before any copy, so a view that is too short is left untouched. Sections of 6, 12 and
  // 6 rows start at rows 0, 6 and 18.
  LUMERA_CHECK(a + b + c <= main.n_rows(), "Hash table: the view is too short");
  copy_section(aet.program_hash_trace, main, 0, Mode::ProgramHashing);
  copy_section(aet.sponge_trace, main, a, Mode::Sponge);
  copy_section(aet.hash_trace, main, a + b, Mode::Hash);
}

void HashTable::pad(MainView main, std::size_t table_length) {
  master_table::check_main_view(orvik_air::table::TableId::Hash, main);
  LUMERA_CHECK(table_length <= main.n_rows(), "Hash table: the view is too short");
  // Not an all-zero row: the limb images, inverse helpers and round constants of the zero state
  // are filled in. Mode stays 0, which makes extend pass over the row.
  HashRow padding = trace_row_to_table_row({}, 0);
  padding[kCi] = kHashOpcode;
  master_table::fill_rows(main, table_length, main.n_rows(), padding);
}

void HashTable::extend(ConstMainView main, AuxView aux, const challenges::Challenges& challenges) {
  master_table::check_views(orvik_air::table::TableId::Hash, main, aux);

  std::array<std::span<const BFieldElement>, kNumColumns> col;
  for (std::size_t c = 0; c < kNumColumns; ++c) col[c] = main.contiguous_column(c);
  std::array<std::span<XFieldElement>, kNumAuxColumns> out;
  for (std::size_t c = 0; c < kNumAuxColumns; ++c) out[c] = aux.contiguous_column(c);

  const XFieldElement send_chunk = challenges[ChallengeId::SendChunkIndeterminate];
  const XFieldElement prepare_chunk = challenges[ChallengeId::PrepareChunkIndeterminate];
  const XFieldElement sponge_indeterminate = challenges[ChallengeId::SpongeIndeterminate];
  const XFieldElement input_indeterminate = challenges[ChallengeId::HashInputIndeterminate];
  const XFieldElement digest_indeterminate = challenges[ChallengeId::HashDigestIndeterminate];
  const XFieldElement ci_weight = challenges[ChallengeId::HashCurrentInstructionWeight];
  std::array<XFieldElement, kRate> state_weight;
  for (std::size_t i = 0; i < kRate; ++i) state_weight[i] = challenges[kHashStateWeights[i]];
  const XFieldElement cascade_indeterminate = challenges[ChallengeId::CascadeLookupIndeterminate];
  const XFieldElement cascade_in_weight = challenges[ChallengeId::CascadeLookupInputWeight];
  const XFieldElement cascade_out_weight = challenges[ChallengeId::CascadeLookupOutputWeight];
  // prepare_chunk^(9 - i) for the chunk's word i, and prepare_chunk^10 for the leading 1.
  std::array<XFieldElement, kRate + 1> chunk_power;
  chunk_power[kRate - 1] = XFieldElement::one();
  for (std::size_t i = kRate - 1; i-- > 0;) chunk_power[i] = chunk_power[i + 1] * prepare_chunk;
  chunk_power[kRate] = chunk_power[0] * prepare_chunk;

  // Running evaluations start at one and log derivatives at zero, the neutral values of a product
  // and a sum.
  XFieldElement receive_chunk = XFieldElement::one();
  XFieldElement hash_input = XFieldElement::one();
  XFieldElement hash_digest = XFieldElement::one();
  XFieldElement sponge = XFieldElement::one();
  std::array<XFieldElement, kNumLookups> log_derivative{};
  std::array<XFieldElement, kNumLookups> terms;
  std::array<BFieldElement, kRate> rate;

  for (std::size_t r = 0; r < main.n_rows(); ++r) {
    const auto mode = static_cast<Mode>(col[kMode][r].value());
    const uint64_t round = col[kRoundNumber][r].value();
    const BFieldElement ci = col[kCi][r];
    const bool is_sponge_init = ci == kSpongeInitOpcode;
    // Only the state entering a permutation and the one leaving it are exchanged with other
    // tables, so the rounds between skip the recomposition.
    if (mode != Mode::Padding && (round == 0 || round == kLastRound)) {
      for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t l = kLimbsIn + 4 * i;
        rate[i] = recompose_limbs(col[l][r], col[l + 1][r], col[l + 2][r], col[l + 3][r]);
      }
      // Words 4 to 9 are stored whole, so they are read directly from columns 35 to 40.
      for (std::size_t i = 4; i < kRate; ++i) rate[i] = col[kState4 + i - 4][r];
      const auto weighted = [&](std::size_t n) {
        XFieldElement sum = XFieldElement::zero();
        for (std::size_t i = 0; i < n; ++i) sum += state_weight[i] * rate[i];
        return sum;
      };
      if (round == 0) {
        if (mode == Mode::ProgramHashing) {
          XFieldElement chunk = chunk_power[kRate];
          for (std::size_t i = 0; i < kRate; ++i) chunk += chunk_power[i] * rate[i];
          // One step of a Horner evaluation: after chunks c0 and c1 the value is (s + c0) * s +
          // c1, with s the indeterminate.
          receive_chunk = receive_chunk * send_chunk + chunk;
        } else if (mode == Mode::Sponge) {
          sponge = sponge * sponge_indeterminate + ci_weight * ci;
          // A sponge_init row contributes its opcode alone; its state is not part of the exchange.
          if (!is_sponge_init) sponge += weighted(kRate);
        } else if (mode == Mode::Hash) {
          hash_input = hash_input * input_indeterminate + weighted(kRate);
        }
      } else if (mode == Mode::Hash) {
        // Reached only in the last round, where the first five words are the digest.
        hash_digest = hash_digest * digest_indeterminate + weighted(kDigestLength);
      }
    }
    // The state after the last round enters no further round and looks nothing up, so a
    // permutation makes 5 * 16 = 80 lookups. Padding and sponge_init rows make none, and the
    // cascade counts have to agree with this.
    if (mode != Mode::Padding && round != kLastRound && !is_sponge_init) {
      for (std::size_t j = 0; j < kNumLookups; ++j) {
        terms[j] = cascade_indeterminate - cascade_in_weight * col[kLimbsIn + j][r] -
                   cascade_out_weight * col[kLimbsOut + j][r];
      }
      // Panics if a term is zero, that is, if the indeterminate equals the weighted sum of a limb
      // pair.
      invert_all(terms);
      for (std::size_t j = 0; j < kNumLookups; ++j) log_derivative[j] += terms[j];
    }
    // Written for every row, whether or not it changed anything, so padding rows repeat the final
    // values down to the last row.
    out[local_index(Aux::ReceiveChunkRunningEvaluation)][r] = receive_chunk;
    out[local_index(Aux::HashInputRunningEvaluation)][r] = hash_input;
    out[local_index(Aux::HashDigestRunningEvaluation)][r] = hash_digest;
    out[local_index(Aux::SpongeRunningEvaluation)][r] = sponge;
    for (std::size_t j = 0; j < kNumLookups; ++j) out[kLogDerivatives + j][r] = log_derivative[j];
  }
}

}  // namespace orvik_vm::table::hash
