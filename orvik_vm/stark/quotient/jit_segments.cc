#include "orvik_vm/stark/quotient/jit_segments.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>
#include <vector>

#include "lumera/math/ntt.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_vm/lde/coset_table.h"
#include "orvik_vm/stark/quotient/quotient.h"
#include "orvik_vm/table/master_table/trace_randomizer.h"

namespace orvik_vm::stark::quotient {

namespace {

using table::master_table::MasterAuxTable;
using table::master_table::MasterMainTable;
using table::master_table::RandomizerSeed;

// A trace table as this computation works on it: its columns (column-major, one row per trace
// point) and what derives its trace randomizers.
template <typename FF>
struct TraceColumns {
  MatrixView<FF> columns;
  const RandomizerSeed& randomizer_seed;
  std::size_t randomizer_count;
};

template <typename FF>
std::vector<Polynomial<FF>> trace_randomizers(const TraceColumns<FF>& trace) {
  return table::master_table::trace_randomizers_for_columns<FF>(
      trace.randomizer_seed, trace.columns.n_columns(), trace.randomizer_count);
}

template <typename FF>
void check_table_shape(const Matrix<FF>& matrix, std::size_t expected_columns,
                       std::size_t trace_length) {
  if (matrix.n_columns() != expected_columns) {
    lumera::panic_fmt("assertion failed: the table must have {} columns", expected_columns);
  }
  LUMERA_CHECK(matrix.n_rows() == trace_length, "the table must have one row per trace point");
  LUMERA_CHECK(matrix.order() == matrix_helper::Order::kColumnMajor || trace_length <= 1,
               "column is not contiguous");
}

}  // namespace

QuotientSegments segmentify(MatrixView<const XFieldElement> coset_quotients,
                            BFieldElement coset_root, const ArithmeticDomain& fri_domain) {
  const std::size_t num_input_rows = coset_quotients.n_rows();
  const std::size_t num_cosets = coset_quotients.n_columns();
  LUMERA_CHECK(std::has_single_bit(num_input_rows),
               "assertion failed: num_input_rows.is_power_of_two()");
  LUMERA_CHECK(std::has_single_bit(num_cosets), "assertion failed: num_cosets.is_power_of_two()");
  const std::size_t num_output_rows = num_input_rows * num_cosets / kNumQuotientSegments;
  LUMERA_CHECK(std::has_single_bit(num_output_rows),
               "assertion failed: num_output_rows.is_power_of_two()");
  if (num_input_rows < num_cosets) {
    lumera::panic_fmt("working domain length: {} versus num cosets: {}", num_input_rows,
                      num_cosets);
  }
  if (num_cosets < kNumQuotientSegments) {
    lumera::panic_fmt("num cosets: {} versus num segments: {}", num_cosets, kNumQuotientSegments);
  }
  const std::size_t rows = num_output_rows;

  // Row f, entry s: x_f^s * q_s(x_f^4), x_f = offset * root^f, from the quotient at the four
  // points x_f * zeta^t (zeta = root^rows, a primitive 4th root of unity), m = f + t * rows:
  // their 4-point inverse transform, entry s then times x_f^-s, and so q_s(x_f^4). The
  // transform is written out, X_s = sum_t y_t u^(s t) with u = w^-1 for the transforms' 4th
  // root w (u^2 = -1), and its 1/4 joins x_f^-s. One chunk per pool thread, each starting from
  // one exponentiation and stepping by root^-1 from row to row.
  Matrix<XFieldElement> segment_table = matrix_helper::par_zeros(rows, kNumQuotientSegments, false);
  const MatrixView<XFieldElement> table = segment_table.view();
  const BFieldElement u = lumera::math::primitive_root_of_unity(kNumQuotientSegments)->inverse();
  const BFieldElement quarter = BFieldElement(kNumQuotientSegments).inverse();
  const BFieldElement offset_inverse = fri_domain.offset.inverse();
  const BFieldElement root_inverse = coset_root.inverse();
  const std::size_t chunk =
      std::max<std::size_t>(1, rows / std::max<std::size_t>(1, lumera::pool_threads()));
  const std::size_t n_chunks = (rows + chunk - 1) / chunk;
  lumera::parallel_for(0, n_chunks, 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t k = lo; k < hi; ++k) {
      const std::size_t first = k * chunk;
      const std::size_t last = std::min(first + chunk, rows);
      BFieldElement x_inverse = offset_inverse * root_inverse.mod_pow_u64(first);
      for (std::size_t f = first; f < last; ++f) {
        std::array<XFieldElement, kNumQuotientSegments> y;
        for (std::size_t t = 0; t < kNumQuotientSegments; ++t) {
          const std::size_t m = f + t * rows;
          y[t] = coset_quotients(m / num_cosets, m % num_cosets);
        }
        const XFieldElement even_sum = y[0] + y[2];
        const XFieldElement odd_sum = y[1] + y[3];
        const XFieldElement even_difference = y[0] - y[2];
        const XFieldElement odd_difference = (y[1] - y[3]) * u;
        const std::array<XFieldElement, kNumQuotientSegments> transformed = {
            even_sum + odd_sum, even_difference + odd_difference, even_sum - odd_sum,
            even_difference - odd_difference};
        BFieldElement power = quarter;
        for (std::size_t s = 0; s < kNumQuotientSegments; ++s) {
          table(f, s) = transformed[s] * power;
          power *= x_inverse;
        }
        x_inverse *= root_inverse;
      }
    }
  });

  // Column s holds q_s on offset^4 * <root^4>: interpolate it, then evaluate it on the FRI
  // domain as C cosets of `rows` points (C = FRI length / rows, or one when the domain is not
  // longer): coset k is offset * g^k * <g^C> for the FRI generator g, its point j FRI point
  // C j + k. The C x 4 cosets are evaluated side by side.
  const BFieldElement segment_offset = fri_domain.offset.square().square();
  QuotientSegments segments;
  lumera::parallel_for(0, kNumQuotientSegments, 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t s = lo; s < hi; ++s) {
      segments.polynomials[s] = Polynomial<XFieldElement>::fast_coset_interpolate(
          segment_offset, table.column(s).to_vector());
    }
  });
  segments.codewords = matrix_helper::par_zeros(fri_domain.length, kNumQuotientSegments, false);
  const MatrixView<XFieldElement> codewords = segments.codewords.view();
  const std::size_t n_fri_cosets = fri_domain.length > rows ? fri_domain.length / rows : 1;
  const std::size_t coset_length = fri_domain.length / n_fri_cosets;
  const ArithmeticDomain coset_domain =
      n_fri_cosets == 1
          ? fri_domain
          : ArithmeticDomain{fri_domain.offset, fri_domain.generator.mod_pow_u64(n_fri_cosets),
                             coset_length};
  LUMERA_CHECK(n_fri_cosets == 1 ||
                   (coset_length * n_fri_cosets == fri_domain.length &&
                    lumera::math::primitive_root_of_unity(coset_length) == coset_domain.generator),
               "the FRI domain must split into cosets of the segments' length");
  lumera::parallel_for(
      0, kNumQuotientSegments * n_fri_cosets, 1, [&](std::size_t lo, std::size_t hi) {
        std::vector<XFieldElement> values(coset_length);
        for (std::size_t task = lo; task < hi; ++task) {
          const std::size_t s = task / n_fri_cosets;
          const std::size_t k = task % n_fri_cosets;
          const BFieldElement offset = fri_domain.offset * fri_domain.generator.mod_pow_u64(k);
          coset_domain.at_offset(offset).evaluate_into(segments.polynomials[s],
                                                       std::span<XFieldElement>(values));
          for (std::size_t j = 0; j < coset_length; ++j) {
            codewords(n_fri_cosets * j + k, s) = values[j];
          }
        }
      });
  return segments;
}

QuotientSegments compute_quotient_segments_with_jit_lde(MasterMainTable& main_table,
                                                        MasterAuxTable& aux_table,
                                                        const Challenges& challenges,
                                                        std::span<const XFieldElement> weights,
                                                        KeptCoefficientColumns kept) {
  const table::master_table::ProofDomains& domains = main_table.domains;
  const auto working_domain = domains.randomized_trace.halved();
  if (!working_domain) lumera::panic_fmt("{}", working_domain.error().debug_string());
  LUMERA_CHECK(working_domain->length <= domains.trace.length,
               "assertion failed: working_domain.length <= domains.trace.length");
  // The tables hold each coset's values in place, so the cosets are as long as the tables.
  LUMERA_CHECK(working_domain->length == domains.trace.length,
               "the working domain must be as long as the trace domain");
  const std::size_t n_working = working_domain->length;
  const auto coset_root = lumera::math::primitive_root_of_unity(kNumCosets * n_working);
  if (!coset_root) {
    lumera::panic_fmt("no primitive root of unity of order {}", kNumCosets * n_working);
  }
  check_table_shape(main_table.matrix, MasterMainTable::kNumColumns, domains.trace.length);
  check_table_shape(aux_table.matrix, MasterAuxTable::kNumColumns, domains.trace.length);

  const TraceColumns<BFieldElement> main{main_table.matrix.view(), main_table.randomizer_seed,
                                         main_table.randomizer_count};
  const TraceColumns<XFieldElement> aux{aux_table.matrix.view(), aux_table.randomizer_seed,
                                        aux_table.randomizer_count};
  Matrix<XFieldElement> coset_quotients = matrix_helper::par_zeros(n_working, kNumCosets, true);

  {  // The tables are their own working tables, one coset at a time.
    lde::CosetTable<BFieldElement> main_cosets(main.columns, trace_randomizers(main), kept.main);
    lde::CosetTable<XFieldElement> aux_cosets(aux.columns, trace_randomizers(aux), kept.aux);
    BFieldElement root_power = BFieldElement::one();
    for (std::size_t k = 0; k < kNumCosets; ++k) {
      const BFieldElement offset = domains.fri.offset * root_power;
      root_power *= *coset_root;
      main_cosets.enter(offset);
      aux_cosets.enter(offset);
      const std::vector<XFieldElement> values =
          all_quotients_combined(main_cosets.values(), aux_cosets.values(), domains.trace,
                                 working_domain->at_offset(offset), challenges, weights);
      std::copy(values.begin(), values.end(), coset_quotients.view().contiguous_column(k).begin());
    }
  }
  return segmentify(std::as_const(coset_quotients).view(), *coset_root, domains.fri);
}

}  // namespace orvik_vm::stark::quotient
