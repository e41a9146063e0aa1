// The four quotient segments without a low-degree extension of the master tables: the trace
// columns are turned into their interpolants' coefficients in place, the randomized
// interpolants are evaluated on eight cosets of a domain as long as the trace, one coset at a
// time and in the tables' own storage (turned back into the coefficients, exactly, after each),
// the combined quotient is computed on each, the eight cosets' values are turned into the
// segment polynomials q_0 .. q_3 with q(X) = sum_s X^s q_s(X^4) and their codewords on the FRI
// domain, and the trace columns are turned back into their values. No working table beside
// the tables is needed.
//
// Runs on the calling thread, which owns both tables for the call; every step fans out to the
// pool over columns, rows, chunks of rows or segments. The result does not depend on the
// thread count.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "lumera/math/b_field_element.h"
#include "lumera/math/polynomial.h"
#include "lumera/math/x_field_element.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/matrix_helper/matrix_helper.h"
#include "orvik_vm/proof_item/proof_item.h"
#include "orvik_vm/table/master_table/master_table.h"

namespace orvik_vm::stark::quotient {

using arithmetic_domain::ArithmeticDomain;
using challenges::Challenges;
using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using lumera::math::XFieldElement;
using matrix_helper::Matrix;
using matrix_helper::MatrixView;

using proof_item::kNumQuotientSegments;  // 4
inline constexpr std::size_t kNumCosets = 8;

// The combined quotient q as four segments, q(X) = sum_s X^s q_s(X^4).
struct QuotientSegments {
  // FRI length x 4, row-major: row r holds q_0 .. q_3 at FRI point r.
  Matrix<XFieldElement> codewords;
  // q_0 .. q_3, each with (the coset table's rows x cosets / 4) coefficient slots.
  std::array<Polynomial<XFieldElement>, kNumQuotientSegments> polynomials;
};

// The segments of the quotient whose values on the points fri_domain.offset * coset_root^m,
// m = 0 .. N*K - 1, stand in the N x K coset table: entry (j, k) is the value at m = K*j + k.
// REQUIRES: coset_root = primitive_root_of_unity(N*K). Throws Panic, checked in this order:
// "assertion failed: num_input_rows.is_power_of_two()", "assertion failed:
// num_cosets.is_power_of_two()", "assertion failed: num_output_rows.is_power_of_two()",
// "working domain length: {N} versus num cosets: {K}" when N < K, and "num cosets: {K} versus
// num segments: 4" when K < 4.
[[nodiscard]] QuotientSegments segmentify(MatrixView<const XFieldElement> coset_quotients,
                                          BFieldElement coset_root,
                                          const ArithmeticDomain& fri_domain);

// How many leading columns of each table keep their interpolants' coefficients in a list beside
// the table during the coset walk (lde::CosetTable): an inverse transform less per column and
// coset, for 8 bytes (main) or 24 bytes (aux) per column and trace row.
struct KeptCoefficientColumns {
  std::size_t main = 0;
  std::size_t aux = 0;
  friend bool operator==(const KeptCoefficientColumns&, const KeptCoefficientColumns&) = default;
};

// The quotient segments of the two tables (their trace columns, trace randomizers and the
// main table's domains) for the 63 challenges and the 596 quotient weights, the `kept` columns'
// coefficients held beside the tables while the cosets are walked (all of them when the list
// cannot be allocated: in place, as the other columns). The tables' trace columns hold their
// interpolants' coefficients or a coset's values while it runs and exactly their former values
// when it returns, also when it throws. Reads no cached extension. The result is the same for
// every `kept`.
//
// Throws Panic with the debug form of the domain error for a randomized trace domain shorter
// than 2, "assertion failed: working_domain.length <= domains.trace.length" when the halved
// randomized trace domain is longer than the trace domain, "the working domain must be as
// long as the trace domain" when it is shorter, "no primitive root of unity of
// order {}" above 2^29 trace rows (all before any table is touched), "assertion failed: the
// table must have 379 columns" ("88"), "the table must have one row per trace point" and
// "column is not contiguous" for tables of another shape or layout (all before any table is
// touched), and as `all_quotients_combined` and `segmentify` do.
[[nodiscard]] QuotientSegments compute_quotient_segments_with_jit_lde(
    table::master_table::MasterMainTable& main_table,
    table::master_table::MasterAuxTable& aux_table, const Challenges& challenges,
    std::span<const XFieldElement> weights, KeptCoefficientColumns kept);

}  // namespace orvik_vm::stark::quotient
