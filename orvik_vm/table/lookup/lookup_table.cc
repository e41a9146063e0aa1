/*
 * Writes the TIP5_LOOKUP entries with their multiplicities as table rows and builds two auxiliary
 * columns over them. fill writes the entries, pad flags the rows after them, and both column
 * builders stop taking in rows at the first flag and repeat their last value from there on. The
 * flag column is thus what links the steps, and pad has to run before extend.
 */
#include "orvik_vm/table/lookup/lookup_table.h"

#include <algorithm>
#include <span>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "lumera/tip5/tip5_constants.h"

namespace orvik_vm::table::lookup {
namespace {

using lumera::math::BFieldElement;
using lumera::tip5::TIP5_LOOKUP;
using orvik_air::challenge_id::ChallengeId;
using orvik_air::table::local_index;
using Col = orvik_air::table::LookupMainColumn;
using Aux = orvik_air::table::LookupAuxColumn;

}  // namespace

static_assert(master_table::TraceTable<LookupTable>);

// Touches only the first LOOKUP_TABLE_LEN rows of three columns; IsPadding and the rows further
// down keep what they held.
void LookupTable::fill(MainView main, const aet::AlgebraicExecutionTrace& aet) {
  master_table::check_main_view(orvik_air::table::TableId::Lookup, main);
  LUMERA_CHECK(main.n_rows() >= LOOKUP_TABLE_LEN,
               "assertion failed: main_table.nrows() >= LOOKUP_TABLE_LEN");
  const auto column = [&](Col c) { return main.contiguous_column(local_index(c)); };
  const std::span<BFieldElement> input = column(Col::InputByte);
  const std::span<BFieldElement> output = column(Col::OutputByte);
  const std::span<BFieldElement> multiplicity = column(Col::LookupMultiplicity);
  for (std::size_t i = 0; i < LOOKUP_TABLE_LEN; ++i) {
    // The row number is itself the input byte, so row i pairs i with entry i of the table and with
    // the count recorded for that entry.
    input[i] = BFieldElement(i);
    output[i] = BFieldElement(TIP5_LOOKUP[i]);
    multiplicity[i] = BFieldElement(aet.lookup_multiplicities[i]);
  }
}

// Sets the flag to one from row table_length to the end and leaves the rows above alone. A length
// of 3 in a table of 4 rows flags row 3 only; a length equal to the height flags nothing.
void pad_is_padding(MainView main, std::size_t flag_column, std::size_t table_length) {
  LUMERA_CHECK(flag_column < main.n_columns() && table_length <= main.n_rows(),
               "padding rows outside the table");
  const std::span<BFieldElement> flags = main.contiguous_column(flag_column);
  std::fill(flags.begin() + static_cast<std::ptrdiff_t>(table_length), flags.end(),
            BFieldElement::one());
}

void LookupTable::pad(MainView main, std::size_t table_length) {
  master_table::check_main_view(orvik_air::table::TableId::Lookup, main);
  pad_is_padding(main, local_index(Col::IsPadding), table_length);
}

void auxiliary_column_cascade_running_sum_log_derivative(ConstMainView main,
                                                         const challenges::Challenges& challenges,
                                                         std::span<XFieldElement> out) {
  master_table::check_main_view(orvik_air::table::TableId::Lookup, main);
  master_table::check_aux_column(main, out);
  const auto is_padding = main.contiguous_column(local_index(Col::IsPadding));
  const auto input = main.contiguous_column(local_index(Col::InputByte));
  const auto output = main.contiguous_column(local_index(Col::OutputByte));
  const auto multiplicity = main.contiguous_column(local_index(Col::LookupMultiplicity));
  const XFieldElement indeterminate = challenges[ChallengeId::ByteLookupIndeterminate];
  const XFieldElement in_weight = challenges[ChallengeId::ByteLookupInputWeight];
  const XFieldElement out_weight = challenges[ChallengeId::ByteLookupOutputWeight];

  // Index of the first flagged row, or the full height when no row is flagged. Rows after the
  // first flag count as padding whatever their own flag says.
  const std::size_t real =
      static_cast<std::size_t>(std::find_if(is_padding.begin(), is_padding.end(),
                                            [](BFieldElement x) { return x.is_one(); }) -
                               is_padding.begin());
  std::vector<XFieldElement> denominators(real);
  for (std::size_t r = 0; r < real; ++r) {
    denominators[r] = indeterminate - in_weight * input[r] - out_weight * output[r];
  }
  // Inverting all denominators together replaces one costly field inversion per row by a few
  // multiplications, which is why they are collected first.
  const std::vector<XFieldElement> inverses =
      lumera::math::batch_inversion(std::move(denominators));
  XFieldElement sum = XFieldElement::zero();
  for (std::size_t r = 0; r < real; ++r) {
    // Each row adds multiplicity / denominator. Multiplicities 2, 0, 1 give 2/d0, then 2/d0 again,
    // then 2/d0 + 1/d2.
    sum += inverses[r] * multiplicity[r];
    out[r] = sum;
  }
  // Padding rows hold the final sum, so the last row has the total at any height. With no real
  // rows the column is zero.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(real), out.end(), sum);
}

void auxiliary_column_public_running_evaluation(ConstMainView main,
                                                const challenges::Challenges& challenges,
                                                std::span<XFieldElement> out) {
  master_table::check_main_view(orvik_air::table::TableId::Lookup, main);
  master_table::check_aux_column(main, out);
  const auto is_padding = main.contiguous_column(local_index(Col::IsPadding));
  const auto output = main.contiguous_column(local_index(Col::OutputByte));
  const XFieldElement indeterminate = challenges[ChallengeId::LookupTablePublicIndeterminate];
  // Horner's scheme with a leading one: after outputs a and b the value is x*x + a*x + b for the
  // indeterminate x. Unlike the sum above, it depends on the order of the rows, and the leading
  // one makes the number of outputs count too.
  XFieldElement e = XFieldElement::one();
  bool padding = false;
  for (std::size_t r = 0; r < main.n_rows(); ++r) {
    // Once set, this stays set, which gives the same cut-off as the search for the first flag in
    // the other column.
    padding = padding || is_padding[r].is_one();
    if (!padding) e = e * indeterminate + output[r];
    out[r] = e;
  }
}

void LookupTable::extend(ConstMainView main, AuxView aux,
                         const challenges::Challenges& challenges) {
  master_table::check_views(orvik_air::table::TableId::Lookup, main, aux);
  // Both builders read only the main table and the challenges, so neither column needs the other
  // to be ready.
  master_table::extend_columns(
      main, aux, challenges,
      {{local_index(Aux::CascadeTableServerLogDerivative),
        auxiliary_column_cascade_running_sum_log_derivative},
       {local_index(Aux::PublicRunningEvaluation), auxiliary_column_public_running_evaluation}});
}

}  // namespace orvik_vm::table::lookup
