// The RAM table: every RAM access of one run, sorted by (pointer, clock), with the Bezout
// coefficient polynomials a and b of a * rp + b * rp' = 1, rp the polynomial whose roots are
// the distinct addresses. It is a permutation of the processor's RAM accesses and a client of
// the clock-jump-difference lookup. Works on borrowed views of its own columns; fill runs on
// the calling thread and fans the Bezout computation out to the pool, pad and extend run on
// the pool.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/polynomial.h"
#include "lumera/math/x_field_element.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/table/master_table/trace_table.h"

namespace orvik_vm::table::ram {

using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using lumera::math::XFieldElement;
using master_table::AuxView;
using master_table::ConstMainView;
using master_table::MainView;

struct RamTable {
  // Writes the trace's n RAM accesses in rows 0 .. n-1, stably sorted by (pointer, clock),
  // with the pointer-difference inverses and one Bezout coefficient pair per address region
  // (highest coefficients first). Returns Clock(i) - Clock(i - 1) for each row i whose
  // predecessor has the same pointer, in row order. Panics "assertion failed: index < dim"
  // when the view has fewer than n rows.
  [[nodiscard]] static std::vector<BFieldElement> fill(MainView main,
                                                       const aet::AlgebraicExecutionTrace& aet);

  // Fills rows n .. with the last access row marked as padding (AccessType 2); for n = 0 a zero
  // row whose BezoutPolynomial1Coefficient is 1.
  static void pad(MainView main, std::size_t table_length);

  // Writes the six aux columns from the padded main columns, the five builders in parallel.
  static void extend(ConstMainView main, AuxView aux, const challenges::Challenges& challenges);
};

// The coefficients of a and b, m = addresses.size() each, lowest degree first.
struct BezoutCoefficients {
  std::vector<BFieldElement> a;
  std::vector<BFieldElement> b;
};

// For distinct addresses (in any order): b of degree below m with b(p) = rp'(p)^-1 at every
// address, and a = (1 - rp' * b) / rp. rp comes from a product tree on the pool.
[[nodiscard]] BezoutCoefficients bezout_coefficients(std::span<const BFieldElement> addresses);

// The exact quotient dividend / divisor by pointwise division on the coset x * <w> of the
// extension field, x = (0, 1, 0), after dividing both by X when the divisor's constant term is
// 0. REQUIRES: divisor divides dividend. Panics "assertion failed:
// dividend_coefficients[0].is_zero()" when the divisor's constant term is 0 and the dividend's
// is not, "Cannot do batch inversion on zero" when the divisor vanishes on the coset.
[[nodiscard]] Polynomial<BFieldElement> coset_divide(const Polynomial<BFieldElement>& dividend,
                                                     const Polynomial<BFieldElement>& divisor);

// The aux column builders: each writes its column (the first two) into `out`, one element per
// row of `main` (Panic when the heights differ).

// The running product of (RamBezoutIndeterminate - pointer) over the address regions so far,
// and its formal derivative in the indeterminate.
void auxiliary_column_running_product_of_ramp_and_formal_derivative(
    ConstMainView main, const challenges::Challenges& challenges,
    std::span<XFieldElement> running_product, std::span<XFieldElement> formal_derivative);

// Horner's evaluation at RamBezoutIndeterminate of the region coefficients so far of
// `coefficient_column`; from the first padding row on, the last value.
void auxiliary_column_bezout_coefficient(ConstMainView main,
                                         const challenges::Challenges& challenges,
                                         std::size_t coefficient_column,
                                         std::span<XFieldElement> out);
// The same for BezoutPolynomial0Coefficient (a) and BezoutPolynomial1Coefficient (b).
void auxiliary_column_bezout_coefficient_0(ConstMainView main,
                                           const challenges::Challenges& challenges,
                                           std::span<XFieldElement> out);
void auxiliary_column_bezout_coefficient_1(ConstMainView main,
                                           const challenges::Challenges& challenges,
                                           std::span<XFieldElement> out);

// Row by row, the product over the non-padding rows so far (each row's own factor included)
// of RamIndeterminate - the weighted clock, pointer, value and access type.
void auxiliary_column_running_product_perm_arg(ConstMainView main,
                                               const challenges::Challenges& challenges,
                                               std::span<XFieldElement> out);

// Row by row, the sum of 1 / (ClockJumpDifferenceLookupIndeterminate - clock difference)
// over the rows so far whose predecessor has the same pointer; from the first padding row on,
// the last sum.
void auxiliary_column_clock_jump_difference_lookup_log_derivative(
    ConstMainView main, const challenges::Challenges& challenges, std::span<XFieldElement> out);

}  // namespace orvik_vm::table::ram
