/*
 * Builds the RAM table from the trace's memory accesses. Fill sorts them by address and clock, and
 * stores with each address one coefficient of two polynomials a and b that satisfy a * rp + b *
 * rp' = 1, where rp has the distinct addresses as its roots; such a pair exists only if no root
 * repeats. Pad then repeats the last row with a padding marker, and extend evaluates rp, rp', a
 * and b at a challenge, row by row, next to the permutation and clock-jump arguments. Fill, pad
 * and extend must run in that order, since the aux columns depend on the sorting and on the
 * marker.
 */
#include "orvik_vm/table/ram/ram_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "lumera/math/ntt.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/table/table_column.h"
#include "orvik_vm/table/master_table/clock_jump_difference_inverses.h"

namespace orvik_vm::table::ram {
namespace {

using orvik_air::challenge_id::ChallengeId;
using orvik_air::table::local_index;
using Col = orvik_air::table::RamMainColumn;
using Aux = orvik_air::table::RamAuxColumn;
using BPolynomial = Polynomial<BFieldElement>;
using XPolynomial = Polynomial<XFieldElement>;

constexpr std::size_t kNumColumns = orvik_air::table::kColumnCount<Col>;
// Stored in AccessType to mark a padding row; the extension functions recognize padding by this
// value alone.
constexpr uint64_t kPaddingIndicator = 2;
// The fewest roots a leaf task of the product tree multiplies out.
constexpr std::size_t kMinRootsPerLeaf = 100;
// The divisor degree from which a is computed by coset division instead of long division.
constexpr int64_t kCosetDivisionThreshold = 512;

// Requires b > 0. For example, 101 roots in leaves of 100 give (101 + 99) / 100 = 2 leaves, and a
// = 0 gives 0.
std::size_t ceil_div(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

// The product of `factors`, neighbouring pairs level by level; an odd last one moves up as is.
BPolynomial product_by_levels(std::vector<BPolynomial> factors) {
  // Pairing neighbours keeps the degrees of the two operands similar. Five factors become three,
  // then two, then one. The list must not be empty, because its front is returned.
  while (factors.size() > 1) {
    std::vector<BPolynomial> next;
    next.reserve(ceil_div(factors.size(), 2));
    for (std::size_t i = 0; i + 1 < factors.size(); i += 2) {
      next.push_back(factors[i].multiply(factors[i + 1]));
    }
    if (factors.size() % 2 == 1) next.push_back(std::move(factors.back()));
    factors = std::move(next);
  }
  return std::move(factors.front());
}

// prod (X - p) over the roots: one zerofier per pool thread (at least kMinRootsPerLeaf roots
// each), then products of chunks of the list until one polynomial is left. REQUIRES: roots.
BPolynomial product_tree_zerofier(std::span<const BFieldElement> roots) {
  const std::size_t threads = std::max<std::size_t>(lumera::pool_threads(), 1);
  // With 4 threads, 1000 roots give leaves of 250. For 150 roots the minimum of 100 applies,
  // leaving two leaves of 100 and 50 roots.
  const std::size_t leaf = std::max(ceil_div(roots.size(), threads), kMinRootsPerLeaf);
  std::vector<BPolynomial> polynomials(ceil_div(roots.size(), leaf));
  // Each index writes its own preallocated slot, so the tasks need no locking.
  lumera::parallel_for(0, polynomials.size(), 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t j = lo; j < hi; ++j) {
      const std::size_t begin = j * leaf;
      polynomials[j] =
          BPolynomial::zerofier(roots.subspan(begin, std::min(leaf, roots.size() - begin)));
    }
  });
  while (polynomials.size() > 1) {
    // The lower bound of 2 makes every round shorten the list, without which the loop would not
    // end. There are at most as many leaves as threads, so 8 leaves go to 4, 2 and 1.
    const std::size_t chunk = std::max<std::size_t>(polynomials.size() / threads, 2);
    std::vector<BPolynomial> products(ceil_div(polynomials.size(), chunk));
    lumera::parallel_for(0, products.size(), 1, [&](std::size_t lo, std::size_t hi) {
      for (std::size_t c = lo; c < hi; ++c) {
        const auto begin = polynomials.begin() + static_cast<std::ptrdiff_t>(c * chunk);
        const auto end = polynomials.begin() +
                         static_cast<std::ptrdiff_t>(std::min((c + 1) * chunk, polynomials.size()));
        // The chunks do not overlap, so the tasks move out of different elements. The emptied list
        // is replaced after the loop.
        products[c] = product_by_levels(
            std::vector<BPolynomial>(std::make_move_iterator(begin), std::make_move_iterator(end)));
      }
    });
    polynomials = std::move(products);
  }
  return std::move(polynomials.front());
}

// Term by term, c[i] * X^i becomes i * c[i] * X^(i-1): 3 + 2X + 5X^2 gives 2 + 10X. The zero
// polynomial with an empty list stays empty.
BPolynomial formal_derivative(const BPolynomial& p) {
  const std::span<const BFieldElement> c = p.coefficients();
  std::vector<BFieldElement> derivative(c.empty() ? 0 : c.size() - 1);
  for (std::size_t i = 1; i < c.size(); ++i) derivative[i - 1] = BFieldElement(i) * c[i];
  return BPolynomial(std::move(derivative));
}

// The list of `p` without trailing zeros, zero-extended or cut to `length` entries.
std::vector<BFieldElement> coefficients_of_length(BPolynomial p, std::size_t length) {
  std::vector<BFieldElement> c = std::move(p).into_coefficients();
  // Resizing appends zero elements, so a polynomial of low degree still has an entry for each
  // address region.
  c.resize(length);
  return c;
}

bool is_padding(BFieldElement access_type) { return access_type.value() == kPaddingIndicator; }

}  // namespace

static_assert(master_table::TraceTable<RamTable>);

// Divides by evaluating both polynomials on a coset, dividing point by point and interpolating
// back. This yields the quotient only if the division leaves no remainder, which the caller must
// ensure.
BPolynomial coset_divide(const BPolynomial& dividend, const BPolynomial& divisor) {
  LUMERA_CHECK(!divisor.is_zero(), "divisor should be non-zero");
  // Returning early also guarantees that the trimmed lists below have a first element to look at.
  if (dividend.is_zero()) return BPolynomial();
  // Drops trailing zeros, so the list has degree + 1 entries and the transform is not longer than
  // needed.
  const auto trimmed = [](const BPolynomial& p) {
    const std::span<const BFieldElement> c = p.coefficients();
    return std::vector<BFieldElement>(c.begin(), c.begin() + p.degree() + 1);
  };
  std::vector<BFieldElement> dividend_coefficients = trimmed(dividend);
  std::vector<BFieldElement> divisor_coefficients = trimmed(divisor);
  // A zero constant term means that X divides the divisor, and in an exact division it must divide
  // the dividend too. Dropping the first coefficient divides both by X and leaves the quotient
  // unchanged: [0, -1, 1] becomes [-1, 1].
  if (divisor_coefficients[0].is_zero()) {
    LUMERA_CHECK(dividend_coefficients[0].is_zero(),
                 "assertion failed: dividend_coefficients[0].is_zero()");
    dividend_coefficients.erase(dividend_coefficients.begin());
    divisor_coefficients.erase(divisor_coefficients.begin());
  }
  // Off the base field no divisor root (other than 0, divided out above) is a coset point.
  const XFieldElement offset(BFieldElement(0), BFieldElement(1), BFieldElement(0));
  // Scaling turns p(X) into p(offset * X), so a plain NTT of the scaled coefficients gives the
  // values of p on the coset.
  XPolynomial scaled_dividend = BPolynomial(std::move(dividend_coefficients)).scale(offset);
  XPolynomial scaled_divisor = BPolynomial(std::move(divisor_coefficients)).scale(offset);

  // The NTT needs a power of two, and the quotient has no more coefficients than the dividend, so
  // this many points determine it. 513 coefficients give a length of 1024.
  const std::size_t length =
      std::bit_ceil(std::max<std::size_t>(scaled_dividend.coefficients().size(), 1));
  // Without this check the resize below would silently cut off the divisor's top coefficients.
  LUMERA_CHECK(scaled_divisor.coefficients().size() <= length,
               "coset division: divisor of higher degree than the dividend");
  std::vector<XFieldElement>& values = scaled_dividend.mutable_coefficients();
  std::vector<XFieldElement>& divisor_values = scaled_divisor.mutable_coefficients();
  values.resize(length);
  divisor_values.resize(length);
  lumera::math::ntt(values);
  lumera::math::ntt(divisor_values);
  const std::vector<XFieldElement> inverses =
      lumera::math::batch_inversion(std::move(divisor_values));
  for (std::size_t i = 0; i < length; ++i) values[i] = values[i] * inverses[i];
  lumera::math::intt(values);

  // Interpolation gives the quotient in offset * X; scaling by the inverse offset returns it to X.
  const XPolynomial quotient = scaled_dividend.scale(offset.inverse());
  std::vector<BFieldElement> result;
  result.reserve(length);
  for (const XFieldElement& c : quotient.coefficients()) {
    // Both inputs have base-field coefficients, so an exact quotient has them too and the two
    // extension components must vanish.
    LUMERA_CHECK(c.coefficients[1].is_zero() && c.coefficients[2].is_zero(),
                 "coset division: quotient coefficient outside the base field");
    result.push_back(c.coefficients[0]);
  }
  return BPolynomial(std::move(result));
}

// Finds a and b with a * rp + b * rp' = 1. At a root of rp this reduces to b = 1 / rp', which
// fixes b by interpolation, and a follows by division. For the addresses 1 and 3, rp = X^2 - 4X +
// 3 and rp' = 2X - 4, so b = X/2 - 1 and a = -1. The addresses must be distinct: at a repeated
// root rp' is zero and has no inverse.
BezoutCoefficients bezout_coefficients(std::span<const BFieldElement> addresses) {
  const std::size_t m = addresses.size();
  if (m == 0) return {};
  const BPolynomial rp = product_tree_zerofier(addresses);
  const BPolynomial rp_derivative = formal_derivative(rp);
  const std::vector<BFieldElement> derivative_inverses =
      lumera::math::batch_inversion(rp_derivative.par_batch_evaluate(addresses));
  BPolynomial b = BPolynomial::par_interpolate(addresses, derivative_inverses);
  // Since rp' * b is 1 at every root of rp, this polynomial vanishes there, which makes the
  // division by rp exact.
  const BPolynomial dividend = BPolynomial({BFieldElement::one()}) - rp_derivative.multiply(b);
  BPolynomial a = rp.degree() < kCosetDivisionThreshold ? dividend.naive_divide(rp).first
                                                        : coset_divide(dividend, rp);
  // Both lists get m entries, one for each address. Nothing but zeros can be cut: b has degree at
  // most m - 1, and a at most m - 2. A single address gives a = [0] and b = [1].
  return {coefficients_of_length(std::move(a), m), coefficients_of_length(std::move(b), m)};
}

// Returns the clock differences between neighbouring accesses to the same address, which the
// processor table's fill takes for its lookup multiplicities.
std::vector<BFieldElement> RamTable::fill(MainView main, const aet::AlgebraicExecutionTrace& aet) {
  master_table::check_main_view(orvik_air::table::TableId::Ram, main);
  const aet::Table& trace = aet.ram_trace;
  LUMERA_CHECK(trace.n_columns() == kNumColumns, "RAM table: trace rows must have 7 columns");
  const std::size_t n = trace.n_rows();
  LUMERA_CHECK(n <= main.n_rows(), "assertion failed: index < dim");

  const auto column = [&](Col c) { return main.contiguous_column(local_index(c)); };
  const std::span<BFieldElement> clock = column(Col::Clock);
  const std::span<BFieldElement> pointer = column(Col::RamPointer);
  const std::span<BFieldElement> difference_inverse = column(Col::PointerDifferenceInverse);
  const std::span<BFieldElement> a_column = column(Col::BezoutPolynomial0Coefficient);
  const std::span<BFieldElement> b_column = column(Col::BezoutPolynomial1Coefficient);

  // Holds the field elements as integers for ordering, together with the trace row to copy from.
  struct SortKey {
    uint64_t pointer, clock;
    std::size_t row;
  };
  std::vector<SortKey> order(n);
  for (std::size_t i = 0; i < n; ++i) {
    order[i] = {trace.at(i, local_index(Col::RamPointer)).value(),
                trace.at(i, local_index(Col::Clock)).value(), i};
  }
  // Accesses to one address become neighbours in clock order. Given as (pointer, clock), the rows
  // (5, 9), (2, 4), (5, 3) are sorted to (2, 4), (5, 3), (5, 9).
  std::stable_sort(order.begin(), order.end(), [](const SortKey& x, const SortKey& y) {
    return x.pointer != y.pointer ? x.pointer < y.pointer : x.clock < y.clock;
  });
  // Copies the derived columns along with the others. The loop further down overwrites them,
  // except for the pointer difference inverse of the last row, which has no successor and keeps
  // the trace's value.
  for (std::size_t c = 0; c < kNumColumns; ++c) {
    const std::span<BFieldElement> out = main.contiguous_column(c);
    for (std::size_t i = 0; i < n; ++i) out[i] = trace.at(order[i].row, c);
  }

  std::vector<BFieldElement> addresses;
  // Comparing with the previous row is enough to find distinct addresses because the rows are
  // sorted, and it yields them in ascending order.
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0 || pointer[i] != pointer[i - 1]) addresses.push_back(pointer[i]);
  }
  std::vector<BFieldElement> clock_jump_differences;
  // Must come before the region index below, where subtracting 1 from zero addresses would wrap
  // around.
  if (n == 0) return clock_jump_differences;

  const BezoutCoefficients bezout = bezout_coefficients(addresses);
  // The first address region gets the highest coefficient and the last region gets coefficient 0,
  // the order in which extend's evaluation consumes them. With addresses 1 and 3, the b column
  // holds 1/2 for the first region and -1 for the second.
  std::size_t region = addresses.size() - 1;  // coefficient index, counting down
  a_column[0] = bezout.a[region];
  b_column[0] = bezout.b[region];
  // Every row that does not open a new region yields one difference, so this is the exact final
  // size.
  clock_jump_differences.reserve(n - addresses.size());
  for (std::size_t i = 1; i < n; ++i) {
    const BFieldElement d = pointer[i] - pointer[i - 1];
    // For the rows (2, 4), (5, 3), (5, 9), the first pair stores the inverse of 3 in row 0 and
    // moves to the next coefficient; the second pair stores 0 in row 1 and records the difference
    // 9 - 3 = 6.
    if (d.is_zero()) {
      clock_jump_differences.push_back(clock[i] - clock[i - 1]);
      difference_inverse[i - 1] = BFieldElement();
    } else {
      // Keeps the unsigned index from wrapping below zero.
      LUMERA_CHECK(region > 0, "RAM table: more address regions than Bezout coefficients");
      --region;
      difference_inverse[i - 1] = d.inverse();
    }
    a_column[i] = bezout.a[region];
    b_column[i] = bezout.b[region];
  }
  // Reaching 0 proves that each coefficient was placed; otherwise the evaluation in extend would
  // lack its lowest terms.
  LUMERA_CHECK(region == 0, "RAM table: fewer address regions than Bezout coefficients");
  return clock_jump_differences;
}

void RamTable::pad(MainView main, std::size_t table_length) {
  master_table::check_main_view(orvik_air::table::TableId::Ram, main);
  // An empty table has no last row, so row 0 serves as the template as it stands.
  const std::size_t template_row = table_length == 0 ? 0 : table_length - 1;
  LUMERA_CHECK(template_row < main.n_rows(), "assertion failed: index < dim");
  std::array<BFieldElement, kNumColumns> padding;
  // Clock and pointer are copied too, so padding opens no new address region.
  for (std::size_t c = 0; c < kNumColumns; ++c) padding[c] = main(template_row, c);
  padding[local_index(Col::AccessType)] = BFieldElement(kPaddingIndicator);
  if (table_length == 0) {
    // On a zeroed row 0 this gives a = 0 and b = 1 with address 0, for which rp = X and rp' = 1,
    // so a * rp + b * rp' = 1 also holds for an empty table.
    padding[local_index(Col::BezoutPolynomial1Coefficient)] = BFieldElement::one();
  }
  master_table::fill_rows(main, table_length, main.n_rows(), padding);
}

void RamTable::extend(ConstMainView main, AuxView aux, const challenges::Challenges& challenges) {
  master_table::check_views(orvik_air::table::TableId::Ram, main, aux);
  LUMERA_CHECK(main.n_rows() > 0, "RAM table: no rows to extend");
  const auto column = [&](Aux c) { return aux.contiguous_column(local_index(c)); };
  // The two tasks can run together because they read the main columns and write different aux
  // columns. The first one fills two columns in a single pass, as the derivative needs the running
  // product.
  lumera::parallel_invoke(
      [&] {
        auxiliary_column_running_product_of_ramp_and_formal_derivative(
            main, challenges, column(Aux::RunningProductOfRamp), column(Aux::FormalDerivative));
      },
      [&] {
        master_table::extend_columns(
            main, aux, challenges,
            {{local_index(Aux::BezoutCoefficient0), auxiliary_column_bezout_coefficient_0},
             {local_index(Aux::BezoutCoefficient1), auxiliary_column_bezout_coefficient_1},
             {local_index(Aux::RunningProductPermArg), auxiliary_column_running_product_perm_arg},
             {local_index(Aux::ClockJumpDifferenceLookupLogDerivative),
              auxiliary_column_clock_jump_difference_lookup_log_derivative}});
      });
}

void auxiliary_column_running_product_of_ramp_and_formal_derivative(
    ConstMainView main, const challenges::Challenges& challenges,
    std::span<XFieldElement> running_product, std::span<XFieldElement> formal_derivative) {
  master_table::check_aux_column(main, running_product);
  master_table::check_aux_column(main, formal_derivative);
  const auto access_type = main.contiguous_column(local_index(Col::AccessType));
  const auto pointer = main.contiguous_column(local_index(Col::RamPointer));
  const XFieldElement beta = challenges[ChallengeId::RamBezoutIndeterminate];
  const std::size_t rows = main.n_rows();
  LUMERA_CHECK(rows > 0, "RAM table: no rows to extend");

  // Row 0 counts whatever its access type, so a table of padding rows alone still evaluates its
  // template address.
  XFieldElement product = beta - pointer[0];
  XFieldElement derivative = XFieldElement::one();
  running_product[0] = product;
  formal_derivative[0] = derivative;
  for (std::size_t i = 1; i < rows; ++i) {
    if (!is_padding(access_type[i]) && pointer[i] != pointer[i - 1]) {
      const XFieldElement factor = beta - pointer[i];
      // The product rule, (factor * product)' = product + factor * product', needs the product
      // from before this factor, so the derivative has to be updated first. For the pointers 1, 1,
      // 3 the product ends as (beta - 1) * (beta - 3) and the derivative as 2 * beta - 4.
      derivative = factor * derivative + product;
      product = factor * product;
    }
    running_product[i] = product;
    formal_derivative[i] = derivative;
  }
}

// Evaluates one coefficient column at beta by Horner's rule, highest coefficient first as fill
// laid them out. Row 0 is taken regardless of its access type, which is how the coefficients of an
// empty table get in.
void auxiliary_column_bezout_coefficient(ConstMainView main,
                                         const challenges::Challenges& challenges,
                                         std::size_t coefficient_column,
                                         std::span<XFieldElement> out) {
  master_table::check_aux_column(main, out);
  const auto access_type = main.contiguous_column(local_index(Col::AccessType));
  const auto pointer = main.contiguous_column(local_index(Col::RamPointer));
  const auto coefficient = main.contiguous_column(coefficient_column);
  const XFieldElement beta = challenges[ChallengeId::RamBezoutIndeterminate];
  const std::size_t rows = main.n_rows();
  LUMERA_CHECK(rows > 0, "RAM table: no rows to extend");

  XFieldElement value(coefficient[0]);
  out[0] = value;
  for (std::size_t i = 1; i < rows; ++i) {
    if (is_padding(access_type[i])) {
      // Padding rows form the end of the table, so the value is final here and the remaining rows
      // can be filled at once.
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.end(), value);
      break;
    }
    // A coefficient is repeated on all rows of its region and must enter once, at the region's
    // first row. The column 1/2, 1/2, -1 for the pointers 1, 1, 3 evaluates to beta/2 - 1.
    if (pointer[i] != pointer[i - 1]) value = value * beta + coefficient[i];
    out[i] = value;
  }
}

// Fixes the coefficient column so that the signature matches the other entries in the list passed
// to extend_columns.
void auxiliary_column_bezout_coefficient_0(ConstMainView main,
                                           const challenges::Challenges& challenges,
                                           std::span<XFieldElement> out) {
  auxiliary_column_bezout_coefficient(main, challenges,
                                      local_index(Col::BezoutPolynomial0Coefficient), out);
}

void auxiliary_column_bezout_coefficient_1(ConstMainView main,
                                           const challenges::Challenges& challenges,
                                           std::span<XFieldElement> out) {
  auxiliary_column_bezout_coefficient(main, challenges,
                                      local_index(Col::BezoutPolynomial1Coefficient), out);
}

// Multiplies one factor per access. The product does not depend on the order of the rows, so
// sorting them in fill leaves its final value unchanged.
void auxiliary_column_running_product_perm_arg(ConstMainView main,
                                               const challenges::Challenges& challenges,
                                               std::span<XFieldElement> out) {
  master_table::check_aux_column(main, out);
  const auto column = [&](Col c) { return main.contiguous_column(local_index(c)); };
  const auto clock = column(Col::Clock);
  const auto access_type = column(Col::AccessType);
  const auto pointer = column(Col::RamPointer);
  const auto value = column(Col::RamValue);
  const XFieldElement indeterminate = challenges[ChallengeId::RamIndeterminate];
  const XFieldElement clock_weight = challenges[ChallengeId::RamClockWeight];
  const XFieldElement pointer_weight = challenges[ChallengeId::RamPointerWeight];
  const XFieldElement value_weight = challenges[ChallengeId::RamValueWeight];
  const XFieldElement access_type_weight = challenges[ChallengeId::RamAccessTypeWeight];

  XFieldElement product = XFieldElement::one();
  for (std::size_t i = 0; i < main.n_rows(); ++i) {
    // If row 0 is already padding, the whole column becomes 1, the empty product.
    if (is_padding(access_type[i])) {
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.end(), product);
      break;
    }
    // Only the four columns describing the access are compressed; the inverse and the coefficients
    // are derived in fill and stay out.
    const XFieldElement compressed = clock_weight * clock[i] + pointer_weight * pointer[i] +
                                     value_weight * value[i] + access_type_weight * access_type[i];
    product = product * (indeterminate - compressed);
    out[i] = product;
  }
}

void auxiliary_column_clock_jump_difference_lookup_log_derivative(
    ConstMainView main, const challenges::Challenges& challenges, std::span<XFieldElement> out) {
  master_table::check_aux_column(main, out);
  const auto column = [&](Col c) { return main.contiguous_column(local_index(c)); };
  const auto clock = column(Col::Clock);
  const auto access_type = column(Col::AccessType);
  const auto pointer = column(Col::RamPointer);
  // This index is the number of real accesses, because padding comes last. Without any padding the
  // search returns the end and the index equals the table height.
  const auto first_padding_row = std::find_if(access_type.begin(), access_type.end(), is_padding);
  master_table::clock_jump_difference_log_derivative(
      pointer, clock, challenges[ChallengeId::ClockJumpDifferenceLookupIndeterminate],
      static_cast<std::size_t>(first_padding_row - access_type.begin()), out);
}

}  // namespace orvik_vm::table::ram
