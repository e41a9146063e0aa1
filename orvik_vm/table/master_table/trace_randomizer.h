// Trace randomizers and randomized column interpolants of the master tables. A column's
// randomizer is never stored: it is drawn afresh from a ChaCha12 stream keyed with the table's
// seed and the column index, so every step that needs it gets the same polynomial. Pure
// functions; any number of columns may be worked on at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lumera/chacha/chacha.h"
#include "lumera/math/b_field_element.h"
#include "lumera/math/polynomial.h"
#include "lumera/math/x_field_element.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/table/master_table/master_table.h"

namespace orvik_vm::table::master_table {

using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using lumera::math::XFieldElement;

// The table seed with the column index's two little-endian bytes added to bytes 0 and 1, each
// byte on its own modulo 256 (no carry). REQUIRES: column < 65536.
[[nodiscard]] RandomizerSeed column_seed(const RandomizerSeed& table_seed, std::size_t column);

// The trace randomizer of `column` of a table of `n_columns` columns (FF = BFieldElement for the
// main table, XFieldElement for the aux table): `randomizer_count` coefficients, X^0 first,
// drawn from the column's generator. Throws Panic "assertion failed: idx < Self::NUM_COLUMNS"
// unless column < n_columns.
template <typename FF>
[[nodiscard]] Polynomial<FF> trace_randomizer_for_column(const RandomizerSeed& table_seed,
                                                         std::size_t column, std::size_t n_columns,
                                                         std::size_t randomizer_count);

// The trace randomizers of all n_columns columns, in column order, drawn on the pool.
template <typename FF>
[[nodiscard]] std::vector<Polynomial<FF>> trace_randomizers_for_columns(
    const RandomizerSeed& table_seed, std::size_t n_columns, std::size_t randomizer_count);

// The aux table's randomness, from the generator of main column index `main_columns` (379):
// first the random column, one extension-field sample per row in row order, then the aux
// table's own seed, the low byte of each of 32 further words. Returns that seed.
[[nodiscard]] RandomizerSeed fill_random_aux_column(const RandomizerSeed& main_seed,
                                                    std::size_t main_columns,
                                                    std::span<XFieldElement> random_column);

// The interpolant of the column's values on the trace domain (row r at offset * generator^r)
// plus randomizer * (X^n - offset^n): len(column) + len(randomizer) coefficients, one inverse
// NTT. Throws the NTT's panics unless the column has the trace domain's power-of-two length.
template <typename FF>
[[nodiscard]] Polynomial<FF> randomized_column_interpolant(
    const arithmetic_domain::ArithmeticDomain& trace_domain, std::span<const FF> column,
    const Polynomial<FF>& randomizer);
// The same coefficients written into the first len(column) + len(randomizer) entries of
// `out`, zeros into the rest. Throws as `randomized_column_interpolant`, and Panic "the list is
// too short for the interpolant" when `out` is shorter.
template <typename FF>
void write_randomized_column_interpolant(const arithmetic_domain::ArithmeticDomain& trace_domain,
                                         std::span<const FF> column,
                                         const Polynomial<FF>& randomizer, std::span<FF> out);

// What the out-of-domain value of every column at one point z shares: the weights
// x_i (z - x_i)^-1 of the trace-domain points x_i in their order, N = (sum_i x_i (z - x_i)^-1)^-1
// and Z = z^n - offset^n.
struct BarycentricPoint {
  XFieldElement z;
  std::span<const XFieldElement> weights;
  XFieldElement normaliser;
  XFieldElement vanishing_value;
};

// The randomized interpolant of the column at the point, without interpolating: the
// barycentric sum of the values times N plus Z times the randomizer at z. Throws Panic
// "values and weights differ in length" unless there is one value per trace point.
template <typename FF>
[[nodiscard]] XFieldElement out_of_domain_value(std::span<const FF> column,
                                                const Polynomial<FF>& randomizer,
                                                const BarycentricPoint& point);

}  // namespace orvik_vm::table::master_table
