/*
 * Estimates proving memory as the larger of two stages, the just-in-time quotient stage and FRI,
 * which share the tables, the margin and the processor trace. The quotient stage spends what its
 * budget leaves on kept coefficient columns, so its total depends on the column choice made here.
 * Sums are formed in 128 bits, and a figure too large for uint64_t is reported as the largest
 * uint64_t instead of wrapping.
 */
#include "orvik_vm/stark/peak_memory.h"

#include <algorithm>
#include <limits>

#include "lumera/math/x_field_element.h"
#include "lumera/tip5/digest.h"
#include "orvik_air/table/master_table_layout.h"
#include "orvik_vm/aet/aet.h"

namespace orvik_vm::stark {
namespace {

using Wide = unsigned __int128;

constexpr Wide kMax = std::numeric_limits<uint64_t>::max();
constexpr Wide kWordBytes = sizeof(lumera::math::BFieldElement);       // 8
constexpr Wide kExtensionBytes = sizeof(lumera::math::XFieldElement);  // 24
constexpr Wide kDigestBytes = lumera::tip5::Digest::kBytes;            // 40
constexpr Wide kMarginBytesPerRow = 1024;
constexpr Wide kTableBytesPerRow = orvik_air::table::kNumMainColumns * kWordBytes +
                                   orvik_air::table::kNumAuxColumns * kExtensionBytes;  // 5144
constexpr Wide kProcessorTraceBytesPerRow = aet::kProcessorWidth * kWordBytes;          // 312
static_assert(kTableBytesPerRow == 5144 && kProcessorTraceBytesPerRow == 312);

// The next power of two of n, n at most 2^65.
Wide next_power_of_two(Wide n) {
  // Zero and one both give 1, and a power of two is returned unchanged; 64 + 98 = 162 gives 256.
  Wide p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

quotient::KeptCoefficientColumns kept_coefficient_columns(uint64_t padded_height,
                                                          uint64_t randomized_trace_length,
                                                          uint64_t fri_length) {
  const Wide rows = padded_height;
  const Wide budget = rows * kProvingBudgetBytesPerRow;
  const Wide held = rows * (kTableBytesPerRow + kMarginBytesPerRow + kProcessorTraceBytesPerRow) +
                    2 * 2 * Wide{fri_length} * kDigestBytes +
                    Wide{randomized_trace_length} / 2 * quotient::kNumCosets * kExtensionBytes;
  // Zero rows would make the column size below zero and divide by it, and a held figure above the
  // budget would wrap the unsigned subtraction.
  if (rows == 0 || held >= budget) return {};
  Wide left = budget - held;
  // Takes as many whole columns as still fit and charges them to what is left, so the order of the
  // calls sets the priority. With 4048 bytes per row left, main takes all 379 columns (3032), and
  // the remaining 1016 hold 42 aux columns of 24 bytes.
  const auto take = [&](Wide columns, Wide element_bytes) {
    const Wide column_bytes = rows * element_bytes;
    const Wide kept = std::min(columns, left / column_bytes);
    left -= kept * column_bytes;
    return static_cast<std::size_t>(kept);
  };
  const std::size_t main = take(orvik_air::table::kNumMainColumns, kWordBytes);
  const std::size_t aux = take(orvik_air::table::kNumAuxColumns, kExtensionBytes);
  return {main, aux};
}

uint64_t peak_proving_memory(const Stark& stark, uint64_t padded_height) {
  const Wide rows = padded_height;
  const Wide randomized_rows = next_power_of_two(rows + Wide{stark.trace_randomizer_count});
  // Dividing the limit tests the product before it is formed. Past this point, with a nonzero
  // factor, both the randomized rows and the FRI length fit the uint64_t casts below.
  if (stark.fri_expansion_factor != 0 && randomized_rows > kMax / stark.fri_expansion_factor) {
    return std::numeric_limits<uint64_t>::max();
  }
  const Wide fri_length = Wide{stark.fri_expansion_factor} * randomized_rows;
  const Wide tables = rows * kTableBytesPerRow;
  const Wide rest = rows * (kMarginBytesPerRow + kProcessorTraceBytesPerRow);
  const Wide fri_trees = 3 * 2 * fri_length * kDigestBytes;
  const Wide fri_rounds = 2 * (fri_length * kExtensionBytes + 2 * fri_length * kDigestBytes);
  const Wide fri_stage = tables + rest + fri_trees + fri_rounds;
  if (fri_stage > kMax) return std::numeric_limits<uint64_t>::max();
  const quotient::KeptCoefficientColumns kept = kept_coefficient_columns(
      padded_height, static_cast<uint64_t>(randomized_rows), static_cast<uint64_t>(fri_length));
  // Only two Merkle trees count here, against three in the FRI stage.
  const Wide quotient_stage = tables + rest + 2 * 2 * fri_length * kDigestBytes +
                              randomized_rows / 2 * quotient::kNumCosets * kExtensionBytes +
                              rows * (kept.main * kWordBytes + kept.aux * kExtensionBytes);
  // The stages are alternatives, so the larger counts, not their sum. For 64 rows with 256
  // randomized and 1024 FRI rows, FRI needs 873472 bytes and the quotient stage 768000, so FRI
  // decides.
  const Wide total = std::max(fri_stage, quotient_stage);
  return total > kMax ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(total);
}

}  // namespace orvik_vm::stark
