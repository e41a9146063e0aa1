/*
 * Evaluates the randomized column interpolants of a table at an out-of-domain point, as one
 * weighted sum, or at FRI-domain indices, and converts rows to fixed-width arrays. The
 * master-table overloads check the width, borrow the matrix as TableColumns and call the template
 * kernels. Where values are recomputed, the plain column part and the zerofier times the
 * randomizer are handled apart and then added. Parallel tasks write to separate slots or to a
 * partial sum of their own, joined afterwards, so no locks are needed. A wrong row width in the
 * final conversion is returned as an error value, whereas broken preconditions of the kernels
 * panic.
 */
#include "orvik_vm/table/master_table/table_evaluation.h"

#include <algorithm>
#include <utility>

#include "lumera/math/ntt.h"
#include "lumera/math/zerofier_tree.h"
#include "lumera/panic.h"
#include "lumera/pool.h"

namespace orvik_vm::table::master_table {
namespace {

using lumera::math::ZerofierTree;

// From this many points on, a revealed column is interpolated in full and batch-evaluated;
// below, it is interpolated modulo the points' zerofier and evaluated through its tree.
constexpr std::size_t kFullInterpolationPoints = 100;

// Rows per task when the rows of a table are reduced to one value each.
constexpr std::size_t kRowChunk = 1024;

// The kernels size some buffers by the domain length and others by the row count, and read columns
// by either. They rely on the two being equal.
template <typename FF>
void check_shape(const TableColumns<FF>& table) {
  LUMERA_CHECK(table.matrix.n_rows() == table.trace_domain.length,
               "the table's rows must fill its trace domain");
}

// Z(x) = x^n - offset^n of the trace domain.
template <typename P>
P zerofier_value(const ArithmeticDomain& domain, const P& x) {
  // A domain point is offset * generator^r and generator^n is 1, so both powers agree there and
  // the value is zero. The constant is computed in the base field and only then lifted to P.
  return x.mod_pow_u64(domain.length) - P(domain.offset.mod_pow_u64(domain.length));
}

// The FRI-domain point of `index`, refused outside the domain.
BFieldElement fri_point(const ArithmeticDomain& fri_domain, std::size_t index) {
  // Powers of the generator repeat after the domain length, so without this check an index equal
  // to the length would silently yield the point of index 0.
  LUMERA_CHECK(index < fri_domain.length, "row index outside the FRI domain");
  return fri_domain.offset * fri_domain.generator.mod_pow_u64(index);
}

// Only row counts are compared here. That the extension lies on a domain with the FRI domain's
// offset is up to the caller.
template <typename FF>
std::vector<std::vector<FF>> cached_rows(const Matrix<FF>& extension,
                                         const ArithmeticDomain& fri_domain,
                                         std::span<const std::size_t> indices) {
  const std::size_t n_fri = fri_domain.length;
  // The zero test comes first because it guards the remainder. The size test is needed as well: an
  // extension of zero rows would pass the remainder test.
  LUMERA_CHECK(n_fri != 0 && extension.n_rows() >= n_fri && extension.n_rows() % n_fri == 0,
               "the cached extension does not cover the FRI domain");
  // With 4096 extension rows and 1024 FRI points the step is 4, so index 3 reads row 12.
  const std::size_t step = extension.n_rows() / n_fri;
  const MatrixView<const FF> view = extension.view();
  std::vector<std::vector<FF>> rows;
  rows.reserve(indices.size());
  for (const std::size_t index : indices) {
    LUMERA_CHECK(index < n_fri, "row index outside the FRI domain");
    rows.push_back(view.row(index * step).to_vector());
  }
  return rows;
}

// Below kFullInterpolationPoints points, each base-field word of each column is interpolated
// and reduced modulo the points' zerofier (one zerofier tree and one reduction table for all of
// them), then evaluated through the tree; the extension-field words are independent, so the
// aux table's columns take base-field arithmetic too.
template <typename FF>
std::vector<std::vector<FF>> recomputed_rows(const TableColumns<FF>& table,
                                             const ArithmeticDomain& fri_domain,
                                             std::span<const std::size_t> indices) {
  check_shape(table);
  const std::size_t m = indices.size();
  const std::size_t n_columns = table.n_columns();
  std::vector<BFieldElement> points(m);
  std::vector<BFieldElement> zerofier_values(m);
  lumera::parallel_for(0, m, 16, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t k = lo; k < hi; ++k) {
      points[k] = fri_point(fri_domain, indices[k]);
      // Depends on the point alone, so it is computed once here and reused for each column in the
      // last pass.
      zerofier_values[k] = zerofier_value(table.trace_domain, points[k]);
    }
  });
  // Sized in full up front: the tasks below run by column and assign into existing rows, which
  // must not be resized meanwhile.
  std::vector<std::vector<FF>> rows(m, std::vector<FF>(n_columns));
  // Without indices there is nothing to interpolate, and no zerofier tree is built over an empty
  // point list. The table's shape has been checked even then.
  if (m == 0) return rows;
  const BFieldElement offset = table.trace_domain.offset;
  const std::vector<FF> ff_points(points.begin(), points.end());
  if (m >= kFullInterpolationPoints) {
    lumera::parallel_for(0, n_columns, 1, [&](std::size_t lo, std::size_t hi) {
      for (std::size_t j = lo; j < hi; ++j) {
        const std::vector<FF> values =
            Polynomial<FF>::fast_coset_interpolate(offset, table.matrix.contiguous_column(j))
                .batch_evaluate(ff_points);
        for (std::size_t k = 0; k < m; ++k) rows[k][j] = values[k];
      }
    });
  } else {
    // Splitting an element into its base-field words is valid because the trace points and the
    // revealed points lie in the base field, so interpolation and evaluation act on each word
    // separately. It relies on FF being laid out as consecutive BFieldElement words.
    constexpr std::size_t kWords = sizeof(FF) / sizeof(BFieldElement);
    // A repeated index merely gives the zerofier a repeated root; the remainder below still has
    // the right value there.
    const ZerofierTree<BFieldElement> tree = ZerofierTree<BFieldElement>::new_from_domain(points);
    const Polynomial<BFieldElement> modulus = tree.zerofier();
    const auto shift = modulus.shift_factor_ntt_with_tail_length();
    const auto& shift_ntt = shift.first;
    const auto tail_length = shift.second;
    const std::size_t n = table.matrix.n_rows();
    // One unit of work is one word of one column. If an element had three words, w = 7 would be
    // word 1 of column 2, as 7 / 3 = 2 and 7 % 3 = 1.
    lumera::parallel_for(0, n_columns * kWords, 1, [&](std::size_t lo, std::size_t hi) {
      std::vector<BFieldElement> words(n);
      for (std::size_t w = lo; w < hi; ++w) {
        const std::size_t j = w / kWords;
        const auto* column =
            reinterpret_cast<const BFieldElement*>(table.matrix.contiguous_column(j).data());
        for (std::size_t r = 0; r < n; ++r) words[r] = column[r * kWords + w % kWords];
        // A polynomial and its remainder modulo the zerofier differ by a multiple of the zerofier,
        // which is zero at the points, so the short remainder can be evaluated instead. The first
        // reduction shortens the polynomial using the shared table, the second brings it below the
        // zerofier's degree.
        const std::vector<BFieldElement> values =
            Polynomial<BFieldElement>::fast_coset_interpolate(offset, words)
                .reduce_by_ntt_friendly_modulus(shift_ntt, tail_length)
                .reduce(modulus)
                .divide_and_conquer_batch_evaluate(tree);
        for (std::size_t k = 0; k < m; ++k) {
          // Tasks for other words of the same element write next to this one and never to the same
          // word.
          reinterpret_cast<BFieldElement*>(&rows[k][j])[w % kWords] = values[k];
        }
      }
    });
  }
  // This pass serves both branches and must follow them: they assign the column part, and this one
  // adds the randomizer part to it.
  lumera::parallel_for(0, n_columns, 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t j = lo; j < hi; ++j) {
      const std::vector<FF> randomizer = table.trace_randomizer(j).batch_evaluate(ff_points);
      for (std::size_t k = 0; k < m; ++k) rows[k][j] += randomizer[k] * zerofier_values[k];
    }
  });
  return rows;
}

template <typename FF, typename Table>
TableColumns<FF> columns_of(const Table& table, const char* width_message) {
  // The width also enters the derivation of the randomizers: the kernels pass the matrix's column
  // count, the commitment passes kNumColumns. This check keeps the two equal, so both sides get
  // the same randomizers.
  LUMERA_CHECK(table.matrix.n_columns() == Table::kNumColumns, width_message);
  // The view borrows the table's storage, so the result must not outlive the table.
  return {table.matrix.view(), table.domains.trace, table.randomizer_seed, table.randomizer_count};
}

// The one conversion of a row to its fixed width, for out-of-domain rows and openings alike.
template <std::size_t N, typename FF>
tl::expected<std::array<FF, N>, ProvingError> to_fixed_row(const std::vector<FF>& row) {
  // The length is checked before the copy, which would otherwise overrun the array or leave its
  // tail unset.
  if (row.size() != N) {
    return tl::unexpected(ProvingError{error::RowLengthMismatch{N, row.size()}});
  }
  std::array<FF, N> fixed;
  std::copy(row.begin(), row.end(), fixed.begin());
  return fixed;
}

template <std::size_t N, typename FF>
tl::expected<std::vector<std::array<FF, N>>, ProvingError> to_fixed_rows(
    std::vector<std::vector<FF>> rows) {
  std::vector<std::array<FF, N>> out;
  out.reserve(rows.size());
  for (const std::vector<FF>& row : rows) {
    auto fixed = to_fixed_row<N>(row);
    if (!fixed) return tl::unexpected(std::move(fixed.error()));
    out.push_back(*fixed);
  }
  return out;
}

}  // namespace

template <typename FF>
Polynomial<FF> TableColumns<FF>::randomized_interpolant(std::size_t column) const {
  return randomized_column_interpolant<FF>(trace_domain, matrix.contiguous_column(column),
                                           trace_randomizer(column));
}

template <typename FF>
std::vector<XFieldElement> out_of_domain_row(const TableColumns<FF>& table,
                                             const XFieldElement& z) {
  check_shape(table);
  const std::vector<BFieldElement> points = table.trace_domain.domain_values();
  // The weights x_i / (z - x_i), one inversion per task (Montgomery's trick: weights[i] first
  // holds the product of the differences before i), and each task's sum of them.
  std::vector<XFieldElement> weights(points.size());
  // Rounded up, so a last partial chunk gets its own task: 2048 points make 2 tasks, 2049 make 3.
  const std::size_t n_tasks = (points.size() + kRowChunk - 1) / kRowChunk;
  std::vector<XFieldElement> weight_sums(n_tasks);
  lumera::parallel_for(0, n_tasks, 1, [&](std::size_t lo_task, std::size_t hi_task) {
    for (std::size_t t = lo_task; t < hi_task; ++t) {
      const std::size_t lo = t * kRowChunk, hi = std::min(points.size(), lo + kRowChunk);
      XFieldElement product = XFieldElement::one();
      for (std::size_t i = lo; i < hi; ++i) {
        const XFieldElement difference = z - points[i];
        // One zero factor would make the whole product zero and spoil the inverses of the entire
        // chunk.
        if (difference.is_zero()) lumera::panic("Cannot do batch inversion on zero");
        weights[i] = product;
        product *= difference;
      }
      XFieldElement inverse = product.inverse();
      // Walks back, peeling one difference off the inverse per step. For differences d0 and d1 the
      // stored products are 1 and d0, and inverse starts as 1 / (d0 * d1). Step 1 gives x1 / d1
      // and leaves 1 / d0, then step 0 gives x0 / d0. The decrement inside the condition lets the
      // unsigned index stop at lo even when lo is 0.
      for (std::size_t i = hi; i-- > lo;) {
        const XFieldElement difference = z - points[i];
        weights[i] = inverse * weights[i] * points[i];
        inverse *= difference;
        weight_sums[t] += weights[i];
      }
    }
  });
  XFieldElement weight_sum;
  for (const XFieldElement& sum : weight_sums) weight_sum += sum;
  // The weights are known only up to a common factor, which dividing by their sum cancels. They
  // depend on z and the domain but not on a column, so this one inversion serves the whole row.
  const BarycentricPoint point{z, weights, weight_sum.inverse(),
                               zerofier_value(table.trace_domain, z)};

  std::vector<XFieldElement> row(table.n_columns());
  lumera::parallel_for(0, row.size(), 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t j = lo; j < hi; ++j) {
      row[j] = out_of_domain_value<FF>(table.matrix.contiguous_column(j), table.trace_randomizer(j),
                                       point);
    }
  });
  return row;
}

template <typename FF>
Polynomial<XFieldElement> weighted_sum_of_columns(const TableColumns<FF>& table,
                                                  std::vector<XFieldElement> weights) {
  const std::vector<XFieldElement> w = std::move(weights);
  LUMERA_CHECK(w.size() == table.n_columns(), "one weight per column is needed");
  check_shape(table);

  // The weighted sum of each row, columns walked in contiguous runs of rows.
  const std::size_t n = table.matrix.n_rows();
  std::vector<XFieldElement> row_sums(n);
  // Each task owns a range of rows, so a row sum has a single writer although all columns add to
  // it.
  lumera::parallel_for(0, n, kRowChunk, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t j = 0; j < w.size(); ++j) {
      const std::span<const FF> column = table.matrix.contiguous_column(j);
      for (std::size_t r = lo; r < hi; ++r) row_sums[r] += w[j] * column[r];
    }
  });
  // Interpolation is linear, so interpolating the weighted row sums gives the weighted sum of the
  // column interpolants at the cost of one transform instead of one per column.
  Polynomial<XFieldElement> interpolant =
      Polynomial<XFieldElement>::fast_coset_interpolate(table.trace_domain.offset, row_sums);

  // The weighted sum of the randomizers: one partial sum per task, added after the join.
  const std::size_t n_tasks = std::max<std::size_t>(1, std::min(lumera::pool_threads(), w.size()));
  // The lower bound of 1 on n_tasks keeps the divisions below valid for a table without columns.
  // Each task gets a full-length sum of its own.
  std::vector<std::vector<XFieldElement>> partial_sums(
      n_tasks, std::vector<XFieldElement>(table.randomizer_count));
  lumera::parallel_for(0, n_tasks, 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t t = lo; t < hi; ++t) {
      std::vector<XFieldElement>& sum = partial_sums[t];
      // Splits the columns into adjacent ranges without gaps or overlap: 10 columns over 4 tasks
      // give the bounds 0, 2, 5, 7 and 10.
      for (std::size_t j = t * w.size() / n_tasks; j < (t + 1) * w.size() / n_tasks; ++j) {
        const Polynomial<FF> randomizer = table.trace_randomizer(j);
        const std::span<const FF> r = randomizer.coefficients();
        // Relies on a randomizer having at most randomizer_count coefficients, the length of the
        // partial sum.
        for (std::size_t k = 0; k < r.size(); ++k) sum[k] += w[j] * r[k];
      }
    }
  });
  std::vector<XFieldElement> randomizer_sum(table.randomizer_count);
  // Field addition is exact and independent of order, so the way the columns were split does not
  // show in the result.
  for (const std::vector<XFieldElement>& partial : partial_sums) {
    for (std::size_t k = 0; k < partial.size(); ++k) randomizer_sum[k] += partial[k];
  }
  // The zerofier is common to all columns, so it can be factored out and multiplied once with the
  // summed randomizers.
  return std::move(interpolant) +
         table.trace_domain.mul_zerofier_with(Polynomial<XFieldElement>(std::move(randomizer_sum)));
}

template <typename FF>
std::vector<std::vector<FF>> reveal_rows(const TableColumns<FF>& table,
                                         const ArithmeticDomain& fri_domain,
                                         const Matrix<FF>* cached_extension,
                                         std::span<const std::size_t> indices) {
  // On this path the table's own columns are neither read nor checked for shape; the values come
  // from the extension as it stands.
  if (cached_extension != nullptr) return cached_rows(*cached_extension, fri_domain, indices);
  return recomputed_rows(table, fri_domain, indices);
}

// The kernels are defined in a source file, so other translation units can link only against the
// instantiations listed here. A further field type needs its own line below.
#define ORVIK_TABLE_EVALUATION(FF)                                                              \
  template struct TableColumns<FF>;                                                             \
  template std::vector<XFieldElement> out_of_domain_row(const TableColumns<FF>&,                \
                                                        const XFieldElement&);                  \
  template Polynomial<XFieldElement> weighted_sum_of_columns(const TableColumns<FF>&,           \
                                                             std::vector<XFieldElement>);       \
  template std::vector<std::vector<FF>> reveal_rows(const TableColumns<FF>&,                    \
                                                    const ArithmeticDomain&, const Matrix<FF>*, \
                                                    std::span<const std::size_t>);
ORVIK_TABLE_EVALUATION(BFieldElement)
ORVIK_TABLE_EVALUATION(XFieldElement)
#undef ORVIK_TABLE_EVALUATION

TableColumns<BFieldElement> table_columns(const MasterMainTable& table) {
  return columns_of<BFieldElement>(table, "assertion failed: the table must have 379 columns");
}
TableColumns<XFieldElement> table_columns(const MasterAuxTable& table) {
  return columns_of<XFieldElement>(table, "assertion failed: the table must have 88 columns");
}

std::vector<XFieldElement> out_of_domain_row(const MasterMainTable& table, const XFieldElement& z) {
  // The argument is now a TableColumns, which selects the kernel template rather than this
  // overload again.
  return out_of_domain_row(table_columns(table), z);
}
std::vector<XFieldElement> out_of_domain_row(const MasterAuxTable& table, const XFieldElement& z) {
  return out_of_domain_row(table_columns(table), z);
}

Polynomial<XFieldElement> weighted_sum_of_columns(const MasterMainTable& table,
                                                  std::vector<XFieldElement> weights) {
  return weighted_sum_of_columns(table_columns(table), std::move(weights));
}
Polynomial<XFieldElement> weighted_sum_of_columns(const MasterAuxTable& table,
                                                  std::vector<XFieldElement> weights) {
  return weighted_sum_of_columns(table_columns(table), std::move(weights));
}

std::vector<std::vector<BFieldElement>> reveal_rows(const MasterMainTable& table,
                                                    std::span<const std::size_t> indices) {
  // Passes the address of the matrix inside the optional, so the extension is not copied.
  return reveal_rows(table_columns(table), table.domains.fri,
                     table.extended_matrix ? &*table.extended_matrix : nullptr, indices);
}
std::vector<std::vector<XFieldElement>> reveal_rows(const MasterAuxTable& table,
                                                    std::span<const std::size_t> indices) {
  return reveal_rows(table_columns(table), table.domains.fri,
                     table.extended_matrix ? &*table.extended_matrix : nullptr, indices);
}

// The row holds extension-field values even for the base-field main table, because it was
// evaluated at an extension-field point.
tl::expected<proof_item::OodMainRowValues, ProvingError> try_to_main_row(
    std::vector<XFieldElement> row) {
  return to_fixed_row<MasterMainTable::kNumColumns>(std::move(row));
}
tl::expected<proof_item::AuxRow, ProvingError> try_to_aux_row(std::vector<XFieldElement> row) {
  return to_fixed_row<MasterAuxTable::kNumColumns>(std::move(row));
}

// Unlike the out-of-domain row, these stay in the base field, since FRI-domain points and the main
// table's columns both lie there.
tl::expected<std::vector<proof_item::MainRow>, ProvingError> revealed_main_rows(
    std::vector<std::vector<BFieldElement>> rows) {
  return to_fixed_rows<MasterMainTable::kNumColumns>(std::move(rows));
}
tl::expected<std::vector<proof_item::AuxRow>, ProvingError> revealed_aux_rows(
    std::vector<std::vector<XFieldElement>> rows) {
  return to_fixed_rows<MasterAuxTable::kNumColumns>(std::move(rows));
}

}  // namespace orvik_vm::table::master_table
