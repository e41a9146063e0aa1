/*
 * Fills and extends the cascade table, which ties lookups of 16-bit limbs to lookups of their two
 * bytes. fill writes one row per entry of the trace's cascade multiplicities, pad handles the
 * padding marker, and extend reads both to build two running sums in the auxiliary columns. extend
 * therefore needs the main columns, IsPadding included, in their final state.
 */
#include "orvik_vm/table/cascade/cascade_table.h"

#include <span>

#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "lumera/tip5/tip5_constants.h"
#include "orvik_vm/table/lookup/lookup_table.h"

namespace orvik_vm::table::cascade {
namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using lumera::tip5::TIP5_LOOKUP;
using orvik_air::challenge_id::ChallengeId;
using orvik_air::table::local_index;
using Col = orvik_air::table::CascadeMainColumn;
using Aux = orvik_air::table::CascadeAuxColumn;

}  // namespace

static_assert(master_table::TraceTable<CascadeTable>);

void CascadeTable::fill(MainView main, const aet::AlgebraicExecutionTrace& aet) {
  master_table::check_main_view(orvik_air::table::TableId::Cascade, main);
  const auto& entries = aet.cascade_multiplicities.entries();
  // Bounds r for both the entries and the columns; rows from n on are not written here.
  const std::size_t n = std::min(entries.size(), main.n_rows());
  const auto column = [&](Col c) { return main.contiguous_column(local_index(c)); };
  const std::span<BFieldElement> in_high = column(Col::InputHighByte);
  const std::span<BFieldElement> in_low = column(Col::InputLowByte);
  const std::span<BFieldElement> out_high = column(Col::OutputHighByte);
  const std::span<BFieldElement> out_low = column(Col::OutputLowByte);
  const std::span<BFieldElement> multiplicity = column(Col::LookupMultiplicity);
  constexpr std::size_t kRowsPerTask = std::size_t{1} << 12;
  // A row depends on its own entry alone, so tasks can fill separate row ranges in any order.
  lumera::parallel_for(0, n, kRowsPerTask, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t r = lo; r < hi; ++r) {
      // A limb is looked up byte by byte: 0x1234 gives input bytes 0x12 and 0x34, and each output
      // byte is the TIP5_LOOKUP entry at that input byte. The limb must fit 16 bits, or limb >> 8
      // would index past 255.
      const auto [limb, count] = entries[r];
      in_high[r] = BFieldElement(limb >> 8);
      in_low[r] = BFieldElement(limb & 0xFF);
      out_high[r] = BFieldElement(TIP5_LOOKUP[limb >> 8]);
      out_low[r] = BFieldElement(TIP5_LOOKUP[limb & 0xFF]);
      multiplicity[r] = BFieldElement(count);
    }
  });
}

void CascadeTable::pad(MainView main, std::size_t table_length) {
  master_table::check_main_view(orvik_air::table::TableId::Cascade, main);
  lookup::pad_is_padding(main, local_index(Col::IsPadding), table_length);
}

void CascadeTable::extend(ConstMainView main, AuxView aux,
                          const challenges::Challenges& challenges) {
  master_table::check_views(orvik_air::table::TableId::Cascade, main, aux);
  const auto column = [&](Col c) { return main.contiguous_column(local_index(c)); };
  const auto is_padding = column(Col::IsPadding);
  const auto in_high = column(Col::InputHighByte);
  const auto in_low = column(Col::InputLowByte);
  const auto out_high = column(Col::OutputHighByte);
  const auto out_low = column(Col::OutputLowByte);
  const auto multiplicity = column(Col::LookupMultiplicity);
  const std::span<XFieldElement> hash_out =
      aux.contiguous_column(local_index(Aux::HashTableServerLogDerivative));
  const std::span<XFieldElement> lookup_out =
      aux.contiguous_column(local_index(Aux::LookupTableClientLogDerivative));

  const XFieldElement cascade_indeterminate = challenges[ChallengeId::CascadeLookupIndeterminate];
  const XFieldElement cascade_in_weight = challenges[ChallengeId::CascadeLookupInputWeight];
  const XFieldElement cascade_out_weight = challenges[ChallengeId::CascadeLookupOutputWeight];
  const XFieldElement byte_indeterminate = challenges[ChallengeId::ByteLookupIndeterminate];
  const XFieldElement byte_in_weight = challenges[ChallengeId::ByteLookupInputWeight];
  const XFieldElement byte_out_weight = challenges[ChallengeId::ByteLookupOutputWeight];
  const BFieldElement kByte(256);

  // Both sums carry over from row to row, so this loop runs in row order, unlike the one in fill.
  XFieldElement h = XFieldElement::zero();
  XFieldElement l = XFieldElement::zero();
  for (std::size_t r = 0; r < main.n_rows(); ++r) {
    // A padding row adds nothing but still records the current sums below, so they stay constant
    // across padding.
    if (!is_padding[r].is_one()) {
      // Joins the bytes back into the limb: 256 * 0x12 + 0x34 = 0x1234.
      const BFieldElement in16 = kByte * in_high[r] + in_low[r];
      const BFieldElement out16 = kByte * out_high[r] + out_low[r];
      // One inversion for the three terms of the row.
      const XFieldElement a =
          cascade_indeterminate - cascade_in_weight * in16 - cascade_out_weight * out16;
      const XFieldElement b =
          byte_indeterminate - byte_in_weight * in_low[r] - byte_out_weight * out_low[r];
      const XFieldElement c =
          byte_indeterminate - byte_in_weight * in_high[r] - byte_out_weight * out_high[r];
      const XFieldElement bc = b * c;
      // The product has an inverse only if a, b and c are all non-zero.
      const XFieldElement inverse = (a * bc).inverse();
      // inverse * bc is 1 / a, weighted by how often the limb was looked up. With a = 2, b = 3, c
      // = 6 the inverse is 1/36, and 18/36 = 1/2.
      h += inverse * bc * multiplicity[r];
      // inverse * a * (b + c) is 1 / b + 1 / c, one term per byte: with the same numbers 2 * 9 /
      // 36 = 1/2 = 1/3 + 1/6. The multiplicity does not enter, as a row looks up each of its bytes
      // once.
      l += inverse * a * (b + c);
    }
    // Stored after the row's own terms are added, so the last row holds the complete sums.
    hash_out[r] = h;
    lookup_out[r] = l;
  }
}

}  // namespace orvik_vm::table::cascade
