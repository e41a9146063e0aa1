/*
 * Draws the random polynomials that blind trace columns and builds or evaluates the blinded column
 * interpolants. A table seed and a column index give a stream seed, the stream gives the
 * randomizer's coefficients, and the randomizer times the trace domain's zerofier is added to the
 * column's interpolant. The result is available as coefficients or, without interpolating, as a
 * value at one point outside the domain; both forms must describe the same polynomial. The aux
 * table's random column and seed come from the same keying, using the index just past the main
 * columns.
 */
#include "orvik_vm/table/master_table/trace_randomizer.h"

#include <algorithm>
#include <vector>

#include "lumera/math/ntt.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/constraints/weighted_sum.h"

namespace orvik_vm::table::master_table {

// Distinct indices below 65536 give distinct seeds, because adding a byte modulo 256 is
// reversible. Index 379 is 1 * 256 + 123, so it adds 123 to byte 0 and 1 to byte 1. Higher bits
// are masked off, so indices 65536 apart would share a seed.
RandomizerSeed column_seed(const RandomizerSeed& table_seed, std::size_t column) {
  RandomizerSeed seed = table_seed;
  // The cast drops the carry: 255 + 1 becomes 0 and byte 1 is not affected.
  seed[0] = static_cast<uint8_t>(seed[0] + (column & 0xFF));
  seed[1] = static_cast<uint8_t>(seed[1] + ((column >> 8) & 0xFF));
  return seed;
}

template <typename FF>
Polynomial<FF> trace_randomizer_for_column(const RandomizerSeed& table_seed, std::size_t column,
                                           std::size_t n_columns, std::size_t randomizer_count) {
  // The bound also keeps streams apart: index n_columns of the main table is the one that keys the
  // aux table's random column.
  LUMERA_CHECK(column < n_columns, "assertion failed: idx < Self::NUM_COLUMNS");
  lumera::chacha::ChaChaStream stream = lumera::chacha::chacha12(column_seed(table_seed, column));
  std::vector<FF> coefficients(randomizer_count);
  for (FF& c : coefficients) {
    // Under the same seed and index, an extension-field sample begins with the same base-field
    // value as a base-field sample. The aux table therefore needs a seed of its own.
    if constexpr (std::is_same_v<FF, BFieldElement>) {
      c = lumera::math::sample_bfield_element(stream);
    } else {
      c = lumera::math::sample_xfield_element(stream);
    }
  }
  return Polynomial<FF>(std::move(coefficients));
}

// `main_columns` must be the main table's column count. A smaller index would replay the stream
// from which that main column's randomizer is drawn.
RandomizerSeed fill_random_aux_column(const RandomizerSeed& main_seed, std::size_t main_columns,
                                      std::span<XFieldElement> random_column) {
  lumera::chacha::ChaChaStream stream =
      lumera::chacha::chacha12(column_seed(main_seed, main_columns));
  // The samples share one stream, so they have to be drawn sequentially in row order; splitting
  // the loop would change the values.
  for (XFieldElement& value : random_column) value = lumera::math::sample_xfield_element(stream);
  // After the whole column: how many words it took depends on the samples.
  RandomizerSeed aux_seed;
  for (uint8_t& byte : aux_seed) byte = stream.next_byte();
  return aux_seed;
}

template <typename FF>
std::vector<Polynomial<FF>> trace_randomizers_for_columns(const RandomizerSeed& table_seed,
                                                          std::size_t n_columns,
                                                          std::size_t randomizer_count) {
  // Sized up front so that the tasks can assign their own slots without locking. Each column opens
  // its own stream, so the result does not depend on how the range is split.
  std::vector<Polynomial<FF>> randomizers(n_columns);
  lumera::parallel_for(0, n_columns, 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t c = lo; c < hi; ++c) {
      randomizers[c] = trace_randomizer_for_column<FF>(table_seed, c, n_columns, randomizer_count);
    }
  });
  return randomizers;
}

template <typename FF>
Polynomial<FF> randomized_column_interpolant(
    const arithmetic_domain::ArithmeticDomain& trace_domain, std::span<const FF> column,
    const Polynomial<FF>& randomizer) {
  // Exactly the length the writer needs, so nothing is left over to be zero-filled.
  std::vector<FF> c(column.size() + randomizer.coefficients().size());
  write_randomized_column_interpolant<FF>(trace_domain, column, randomizer, c);
  return Polynomial<FF>(std::move(c));
}

// With n = 2, offset 1, interpolant c0 + c1 X and randomizer r0, the output is c0 - r0, c1, r0.
// The added r0 * (X^2 - 1) is zero on the trace domain, so the column's values are kept.
template <typename FF>
void write_randomized_column_interpolant(const arithmetic_domain::ArithmeticDomain& trace_domain,
                                         std::span<const FF> column,
                                         const Polynomial<FF>& randomizer, std::span<FF> out) {
  const std::size_t n = column.size();
  const std::span<const FF> r = randomizer.coefficients();
  LUMERA_CHECK(out.size() >= n + r.size(), "the list is too short for the interpolant");
  // The interpolant by one inverse NTT, scaled for the offset, in a list long enough for the
  // randomizer part: + r * X^n - offset^n * r.
  std::copy(column.begin(), column.end(), out.begin());
  // The tail must be zero because the last loop adds into it and, when the randomizer is longer
  // than n, subtracts from it as well.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), FF());
  lumera::math::intt(out.first(n));
  // The inverse NTT treats the points as generator^r, so it yields the coefficients of f(offset *
  // X). Dividing coefficient k by offset^k recovers f; for offset 1 the factors are all 1 and the
  // loop is skipped.
  if (trace_domain.offset != BFieldElement::one()) {
    const BFieldElement inverse = trace_domain.offset.inverse();
    BFieldElement power = BFieldElement::one();
    // On entry to step k, `power` is offset^-k: with offset 7, coefficient 2 is multiplied by
    // 7^-2.
    for (std::size_t k = 0; k < n; ++k) {
      out[k] = out[k] * power;
      power *= inverse;
    }
  }
  // A trace point x = offset * generator^r satisfies x^n = offset^n, which is why this shift makes
  // the added term vanish there.
  const BFieldElement shift = trace_domain.offset.mod_pow_u64(n);
  for (std::size_t j = 0; j < r.size(); ++j) {
    // The two updates may touch the same entry in different steps. With n = 16 and 98
    // coefficients, out[16] gains r[0] at j = 0 and loses r[16] * shift at j = 16.
    out[j] -= r[j] * shift;
    out[j + n] += r[j];
  }
}

// The weights, normaliser and vanishing value must belong to the same z and trace domain; just the
// number of weights is checked here.
template <typename FF>
XFieldElement out_of_domain_value(std::span<const FF> column, const Polynomial<FF>& randomizer,
                                  const BarycentricPoint& point) {
  LUMERA_CHECK(column.size() == point.weights.size(), "values and weights differ in length");
  // The products' words summed exactly, each coefficient reduced once.
  orvik_air::constraints::WeightedSum weighted;
  for (std::size_t i = 0; i < column.size(); ++i) weighted.add(point.weights[i], column[i]);
  // The normaliser is the inverse of the weights' sum, so a column holding the constant c gives c
  // before the randomizer part is added.
  const XFieldElement sum = weighted.value();
  XFieldElement at_z;
  const std::span<const FF> r = randomizer.coefficients();
  for (std::size_t k = r.size(); k-- > 0;) at_z = at_z * point.z + r[k];
  // The second term is randomizer * (X^n - offset^n) taken at z, the same blinding that
  // write_randomized_column_interpolant adds in coefficient form.
  return sum * point.normaliser + point.vanishing_value * at_z;
}

// The templates are defined in this source file, so callers elsewhere link against these
// instantiations for the base and the extension field. Another field type would need its own
// lines.
template Polynomial<BFieldElement> trace_randomizer_for_column(const RandomizerSeed&, std::size_t,
                                                               std::size_t, std::size_t);
template Polynomial<XFieldElement> trace_randomizer_for_column(const RandomizerSeed&, std::size_t,
                                                               std::size_t, std::size_t);
template std::vector<Polynomial<BFieldElement>> trace_randomizers_for_columns(const RandomizerSeed&,
                                                                              std::size_t,
                                                                              std::size_t);
template std::vector<Polynomial<XFieldElement>> trace_randomizers_for_columns(const RandomizerSeed&,
                                                                              std::size_t,
                                                                              std::size_t);
template Polynomial<BFieldElement> randomized_column_interpolant(
    const arithmetic_domain::ArithmeticDomain&, std::span<const BFieldElement>,
    const Polynomial<BFieldElement>&);
template Polynomial<XFieldElement> randomized_column_interpolant(
    const arithmetic_domain::ArithmeticDomain&, std::span<const XFieldElement>,
    const Polynomial<XFieldElement>&);
template void write_randomized_column_interpolant(const arithmetic_domain::ArithmeticDomain&,
                                                  std::span<const BFieldElement>,
                                                  const Polynomial<BFieldElement>&,
                                                  std::span<BFieldElement>);
template void write_randomized_column_interpolant(const arithmetic_domain::ArithmeticDomain&,
                                                  std::span<const XFieldElement>,
                                                  const Polynomial<XFieldElement>&,
                                                  std::span<XFieldElement>);
template XFieldElement out_of_domain_value(std::span<const BFieldElement>,
                                           const Polynomial<BFieldElement>&,
                                           const BarycentricPoint&);
template XFieldElement out_of_domain_value(std::span<const XFieldElement>,
                                           const Polynomial<XFieldElement>&,
                                           const BarycentricPoint&);

}  // namespace orvik_vm::table::master_table
