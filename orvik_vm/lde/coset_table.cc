#include "orvik_vm/lde/coset_table.h"

#include <algorithm>
#include <bit>
#include <span>

#include "lumera/math/ntt.h"
#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "lumera/pool.h"

namespace orvik_vm::lde {
namespace {

using lumera::math::XFieldElement;

// Adds scale * (the polynomial reduced modulo X^n - offset^n) to the n coefficients in `out`:
// coefficient k + m*n lands on k, weighted by (offset^n)^m. On the coset offset * <w> of n
// points both polynomials take the same values.
template <typename Coefficients, typename FF>
void add_reduced(const Coefficients& coefficients, BFieldElement scale, BFieldElement offset_pow_n,
                 std::span<FF> out) {
  const std::size_t n = out.size();
  BFieldElement factor = scale;
  for (std::size_t begin = 0; begin < coefficients.size(); begin += n) {
    const std::size_t end = std::min(begin + n, coefficients.size());
    for (std::size_t k = begin; k < end; ++k) out[k - begin] += coefficients[k] * factor;
    factor *= offset_pow_n;
  }
}

// Each column scaled entry by entry by 1, factor, factor^2, ...
template <typename FF>
void scale_by_powers(std::span<FF> values, BFieldElement factor) {
  BFieldElement power = BFieldElement::one();
  for (FF& e : values) {
    e = e * power;
    power *= factor;
  }
}

template <typename FF, typename Body>
void for_each_column(MatrixView<FF> columns, Body&& body) {
  lumera::parallel_for(0, columns.n_columns(), 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t c = lo; c < hi; ++c) body(c, columns.contiguous_column(c));
  });
}

}  // namespace

template <typename FF>
CosetTable<FF>::CosetTable(MatrixView<FF> columns, std::vector<Polynomial<FF>> randomizers)
    : columns_(columns), randomizers_(std::move(randomizers)) {
  LUMERA_CHECK(randomizers_.size() == columns_.n_columns(),
               "trace columns and randomizers differ in count");
  LUMERA_CHECK(columns_.row_stride() == 1 || columns_.n_rows() <= 1, "column is not contiguous");
  LUMERA_CHECK(std::has_single_bit(columns_.n_rows()),
               "the columns' length must be a power of two");
  for_each_column(columns_, [](std::size_t, std::span<FF> column) { lumera::math::intt(column); });
}

template <typename FF>
CosetTable<FF>::~CosetTable() {
  leave();
  for_each_column(columns_, [](std::size_t, std::span<FF> column) { lumera::math::ntt(column); });
}

template <typename FF>
void CosetTable<FF>::enter(BFieldElement offset) {
  leave();
  const BFieldElement offset_pow_n = offset.mod_pow_u64(columns_.n_rows());
  const BFieldElement zerofier_value = offset_pow_n - BFieldElement::one();
  for_each_column(columns_, [&](std::size_t c, std::span<FF> column) {
    add_reduced(randomizers_[c].coefficients(), zerofier_value, offset_pow_n, column);
    scale_by_powers(column, offset);
    lumera::math::ntt(column);
  });
  offset_ = offset;
}

template <typename FF>
void CosetTable<FF>::write_coset_words(std::size_t word, BFieldElement offset,
                                       std::span<BFieldElement> out) const {
  constexpr std::size_t kWords = sizeof(FF) / sizeof(BFieldElement);
  LUMERA_CHECK(!offset_.has_value(), "a coset is entered");
  const std::size_t n = columns_.n_rows();
  LUMERA_CHECK(out.size() == n, "one value per row is needed");
  // Word t of the extension-field coefficients: every kWords-th word from the t-th on.
  const auto word_t = [&](std::span<const FF> elements) {
    return matrix_helper::StridedSpan<const BFieldElement>(
        reinterpret_cast<const BFieldElement*>(elements.data()) + word % kWords, elements.size(),
        kWords);
  };
  const auto coefficients = word_t(MatrixView<const FF>(columns_).contiguous_column(word / kWords));
  for (std::size_t i = 0; i < n; ++i) out[i] = coefficients[i];
  const BFieldElement offset_pow_n = offset.mod_pow_u64(n);
  add_reduced(word_t(randomizers_[word / kWords].coefficients()),
              offset_pow_n - BFieldElement::one(), offset_pow_n, out);
  scale_by_powers(out, offset);
  lumera::math::ntt(out);
}

template <typename FF>
void CosetTable<FF>::leave() {
  if (!offset_.has_value()) return;
  const BFieldElement offset = *offset_;
  const BFieldElement offset_pow_n = offset.mod_pow_u64(columns_.n_rows());
  const BFieldElement zerofier_value = offset_pow_n - BFieldElement::one();
  const BFieldElement offset_inverse = offset.inverse();
  for_each_column(columns_, [&](std::size_t c, std::span<FF> column) {
    lumera::math::intt(column);
    scale_by_powers(column, offset_inverse);
    add_reduced(randomizers_[c].coefficients(), -zerofier_value, offset_pow_n, column);
  });
  offset_.reset();
}

template class CosetTable<BFieldElement>;
template class CosetTable<XFieldElement>;

}  // namespace orvik_vm::lde
