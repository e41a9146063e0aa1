#include "orvik_vm/lde/coset_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <span>
#include <utility>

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
template <typename FF>
void add_reduced(std::span<const FF> coefficients, BFieldElement scale, BFieldElement offset_pow_n,
                 std::span<FF> out) {
  const std::size_t n = out.size();
  BFieldElement factor = scale;
  for (std::size_t begin = 0; begin < coefficients.size(); begin += n) {
    const std::size_t end = std::min(begin + n, coefficients.size());
    for (std::size_t k = begin; k < end; ++k) out[k - begin] += coefficients[k] * factor;
    factor *= offset_pow_n;
  }
}

// out[k] = in[k] * factor^k: the coefficients of p(factor X) for those of p, from a strided
// list of words. The powers run in kPowerLanes independent chains, each stepping by
// factor^kPowerLanes, so that the multiplications overlap instead of waiting for each other.
constexpr std::size_t kPowerLanes = 8;

void scaled_copy(const matrix_helper::StridedSpan<const BFieldElement>& in, BFieldElement factor,
                 std::span<BFieldElement> out) {
  std::array<BFieldElement, kPowerLanes> power;
  power[0] = BFieldElement::one();
  for (std::size_t i = 1; i < kPowerLanes; ++i) power[i] = power[i - 1] * factor;
  const BFieldElement step = power[kPowerLanes - 1] * factor;
  const std::size_t n = out.size();
  std::size_t k = 0;
  for (; k + kPowerLanes <= n; k += kPowerLanes) {
    for (std::size_t i = 0; i < kPowerLanes; ++i) {
      out[k + i] = in[k + i] * power[i];
      power[i] *= step;
    }
  }
  for (std::size_t i = 0; k < n; ++k, ++i) out[k] = in[k] * power[i];
}

// Each entry scaled by 1, factor, factor^2, ...
template <typename FF>
void scale_by_powers(std::span<FF> values, BFieldElement factor) {
  lumera::math::scale_by_powers(std::span<const FF>(values), factor, values);
}

// Adds scale * r(offset X) reduced modulo X^n - 1, the n coefficients that take its values on
// <w>: coefficient k of r lands on k mod n weighted by scale * offset^k. This is add_reduced
// followed by scale_by_powers, as offset^k = (offset^n)^(k / n) * offset^(k mod n).
template <typename Coefficients, typename FF>
void add_scaled_reduced(const Coefficients& coefficients, BFieldElement scale, BFieldElement offset,
                        std::span<FF> out) {
  const std::size_t n = out.size();
  BFieldElement power = scale;
  for (std::size_t k = 0; k < coefficients.size(); ++k) {
    out[k % n] += coefficients[k] * power;
    power *= offset;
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
CosetTable<FF>::CosetTable(MatrixView<FF> columns, std::vector<Polynomial<FF>> randomizers,
                           std::size_t kept_columns)
    : columns_(columns), randomizers_(std::move(randomizers)) {
  LUMERA_CHECK(randomizers_.size() == columns_.n_columns(),
               "trace columns and randomizers differ in count");
  LUMERA_CHECK(columns_.row_stride() == 1 || columns_.n_rows() <= 1, "column is not contiguous");
  LUMERA_CHECK(std::has_single_bit(columns_.n_rows()),
               "the columns' length must be a power of two");
  kept_columns = std::min(kept_columns, columns_.n_columns());
  if (kept_columns != 0) {
    try {
      kept_ = Matrix<FF>::par_zeros(columns_.n_rows(), kept_columns,
                                    matrix_helper::Order::kColumnMajor);
    } catch (const std::bad_alloc&) {
      kept_ = Matrix<FF>();  // every column in place instead
    }
  }
  const MatrixView<FF> kept = kept_.view();
  for_each_column(columns_, [&](std::size_t c, std::span<FF> column) {
    if (c < kept.n_columns()) {
      const std::span<FF> coefficients = kept.contiguous_column(c);
      std::copy(column.begin(), column.end(), coefficients.begin());
      lumera::math::intt(coefficients);
    } else {
      lumera::math::intt(column);
    }
  });
}

template <typename FF>
CosetTable<FF>::~CosetTable() {
  leave();
  const MatrixView<const FF> kept = std::as_const(kept_).view();
  for_each_column(columns_, [&](std::size_t c, std::span<FF> column) {
    if (c < kept.n_columns()) {
      const std::span<const FF> coefficients = kept.contiguous_column(c);
      std::copy(coefficients.begin(), coefficients.end(), column.begin());
    }
    lumera::math::ntt(column);
  });
}

template <typename FF>
void CosetTable<FF>::enter(BFieldElement offset) {
  const std::size_t n = columns_.n_rows();
  const BFieldElement offset_pow_n = offset.mod_pow_u64(n);
  const BFieldElement zerofier_value = offset_pow_n - BFieldElement::one();
  // The columns in place go from the coset entered before, if any, straight to this one, with
  // one scaling instead of leave()'s and this one's. Their coefficients there are
  // d_k = (p_k + Z' red'_k) s^k, s the offset before, Z' its zerofier value and red' the
  // randomizer reduced modulo X^n - s^n; so (p_k + Z red_k) offset^k is
  // (d_k - Z' red'_k s^k) (offset / s)^k + Z red_k offset^k, and both randomizer terms are
  // add_scaled_reduced's.
  const std::optional<BFieldElement> before = std::exchange(offset_, std::nullopt);
  const BFieldElement zerofier_before =
      before ? before->mod_pow_u64(n) - BFieldElement::one() : BFieldElement::zero();
  const BFieldElement ratio = before ? offset * before->inverse() : BFieldElement::one();
  const MatrixView<const FF> kept = std::as_const(kept_).view();
  for_each_column(columns_, [&](std::size_t c, std::span<FF> column) {
    const auto& randomizer = randomizers_[c].coefficients();
    if (c < kept.n_columns()) {
      lumera::math::scale_by_powers(kept.contiguous_column(c), offset, column);
      add_scaled_reduced(randomizer, zerofier_value, offset, column);
    } else if (before) {
      lumera::math::intt(column);
      add_scaled_reduced(randomizer, -zerofier_before, *before, column);
      scale_by_powers(column, ratio);
      add_scaled_reduced(randomizer, zerofier_value, offset, column);
    } else {
      add_reduced(randomizer, zerofier_value, offset_pow_n, column);
      scale_by_powers(column, offset);
    }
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
  const std::size_t c = word / kWords;
  // Word t of a list of elements: every kWords-th word from the t-th on.
  const auto word_t = [&](std::span<const FF> elements) {
    return matrix_helper::StridedSpan<const BFieldElement>(
        reinterpret_cast<const BFieldElement*>(elements.data()) + word % kWords, elements.size(),
        kWords);
  };
  const MatrixView<const FF> coefficients =
      c < kept_.n_columns() ? std::as_const(kept_).view() : MatrixView<const FF>(columns_);
  if constexpr (kWords == 1) {
    lumera::math::scale_by_powers(coefficients.contiguous_column(c), offset, out);
  } else {
    scaled_copy(word_t(coefficients.contiguous_column(c)), offset, out);
  }
  add_scaled_reduced(word_t(randomizers_[c].coefficients()),
                     offset.mod_pow_u64(n) - BFieldElement::one(), offset, out);
  lumera::math::ntt(out);
}

template <typename FF>
void CosetTable<FF>::leave() {
  if (!offset_.has_value()) return;
  const BFieldElement offset = *offset_;
  const BFieldElement offset_pow_n = offset.mod_pow_u64(columns_.n_rows());
  const BFieldElement zerofier_value = offset_pow_n - BFieldElement::one();
  const BFieldElement offset_inverse = offset.inverse();
  const std::size_t kept = kept_.n_columns();
  for_each_column(columns_, [&](std::size_t c, std::span<FF> column) {
    if (c < kept) return;
    lumera::math::intt(column);
    scale_by_powers(column, offset_inverse);
    add_reduced(randomizers_[c].coefficients(), -zerofier_value, offset_pow_n, column);
  });
  offset_.reset();
}

template class CosetTable<BFieldElement>;
template class CosetTable<XFieldElement>;

}  // namespace orvik_vm::lde
