/*
 * Arithmetic on coefficient lists, lowest degree first, over a prime field and its cubic
 * extension. Small products end in one schoolbook routine that picks a vector kernel at run time,
 * while multiply switches to transforms for large degrees and zerofier builds on multiply by
 * halving its roots. Stored length and degree are separate: a list may end in zeros, so code that
 * needs the degree scans for it and trims. Sums, differences and shifts write through
 * mutable_coefficients, which first turns a view into an owned list. The instantiations at the end
 * emit the templates for both fields.
 */
#include "lumera/math/polynomial.h"

#include <algorithm>
#include <bit>

#include "lumera/math/internal/debug_text.h"
#include "lumera/math/internal/ntt_avx2.h"
#include "lumera/math/internal/ntt_avx512.h"
#include "lumera/math/ntt.h"
#include "lumera/panic.h"
#include "lumera/simd/simd.h"

namespace lumera::math {
namespace {

#if defined(__x86_64__)
// The row update out[j] += a * b[j] of one vector kernel, on coefficient columns.
using ExtensionRowUpdate = void (*)(uint64_t* const out[3], const uint64_t a[3],
                                    const uint64_t* const b[3], std::size_t len);

// The schoolbook product over the extension field on coefficient columns, so that four or
// eight products at a time run on vector instructions.
std::vector<XFieldElement> schoolbook_extension_columns(std::span<const XFieldElement> a,
                                                        std::span<const XFieldElement> b,
                                                        ExtensionRowUpdate multiply_add) {
  const std::size_t out_len = a.size() + b.size() - 1;
  // One zeroed buffer holds six columns: three of b, then three of the output. With 2 and 3
  // coefficients out_len is 4, the buffer has 21 words and the output columns start at 9, 13 and
  // 17. The zeros matter because the kernel only adds to the output.
  std::vector<uint64_t> columns(3 * (b.size() + out_len));
  uint64_t* const b_cols[3] = {columns.data(), columns.data() + b.size(),
                               columns.data() + 2 * b.size()};
  uint64_t* const out_cols[3] = {b_cols[0] + 3 * b.size(), b_cols[0] + 3 * b.size() + out_len,
                                 b_cols[0] + 3 * b.size() + 2 * out_len};
  for (std::size_t j = 0; j < b.size(); ++j) {
    for (int k = 0; k < 3; ++k) b_cols[k][j] = b[j].coefficients[k].raw();
  }
  const uint64_t* const b_in[3] = {b_cols[0], b_cols[1], b_cols[2]};
  for (std::size_t i = 0; i < a.size(); ++i) {
    const uint64_t ai[3] = {a[i].coefficients[0].raw(), a[i].coefficients[1].raw(),
                            a[i].coefficients[2].raw()};
    // Shifting the output by i multiplies the row by x^i. The last row ends at index (a.size() -
    // 1) + (b.size() - 1) = out_len - 1, so no row runs past its column into the next one.
    uint64_t* const out_i[3] = {out_cols[0] + i, out_cols[1] + i, out_cols[2] + i};
    multiply_add(out_i, ai, b_in, b.size());
  }
  std::vector<XFieldElement> out(out_len);
  for (std::size_t j = 0; j < out_len; ++j) {
    out[j] = {BFieldElement::from_raw(out_cols[0][j]), BFieldElement::from_raw(out_cols[1][j]),
              BFieldElement::from_raw(out_cols[2][j])};
  }
  return out;
}
#endif  // defined(__x86_64__)

// The schoolbook product of a[0, a_len) and b[0, b_len), both nonempty.
template <typename F>
std::vector<F> schoolbook(std::span<const F> a, std::span<const F> b) {
  std::vector<F> out(a.size() + b.size() - 1);
#if defined(__x86_64__)
  if constexpr (std::is_same_v<F, BFieldElement>) {
    // The widest level is tested first. A null pointer means neither level runs here, and control
    // falls through to the scalar loop at the end, which is also the only path on other
    // architectures.
    const auto multiply_add = simd::runs(simd::Level::kAvx512) ? internal::avx512_multiply_add
                              : simd::runs(simd::Level::kAvx2) ? internal::avx2_multiply_add
                                                               : nullptr;
    if (multiply_add != nullptr) {
      // One Montgomery word per element: rows of a_i * b added with vector instructions.
      auto* const o = reinterpret_cast<uint64_t*>(out.data());
      // The casts hold only while a BFieldElement is exactly one 64-bit word, the same word that
      // raw() returns.
      const auto* const bw = reinterpret_cast<const uint64_t*>(b.data());
      for (std::size_t i = 0; i < a.size(); ++i) multiply_add(o + i, a[i].raw(), bw, b.size());
      return out;
    }
  }
  if constexpr (std::is_same_v<F, XFieldElement>) {
    if (simd::runs(simd::Level::kAvx512)) {
      return schoolbook_extension_columns(a, b, internal::avx512_multiply_add_extension);
    }
    if (simd::runs(simd::Level::kAvx2)) {
      return schoolbook_extension_columns(a, b, internal::avx2_multiply_add_extension);
    }
  }
#endif
  for (std::size_t i = 0; i < a.size(); ++i) {
    const F ai = a[i];
    F* const row = out.data() + i;
    for (std::size_t j = 0; j < b.size(); ++j) row[j] += ai * b[j];
  }
  return out;
}

}  // namespace

template <typename F>
Polynomial<F> Polynomial<F>::x_to_the(uint64_t n) {
  std::vector<F> c(static_cast<std::size_t>(n) + 1);
  c.back() = F::one();
  return Polynomial(std::move(c));
}

template <typename F>
std::vector<F>& Polynomial<F>::mutable_coefficients() {
  // The copy has to come before view_ is cleared, since view_ is its source. Afterwards the
  // caller's list is no longer referenced, so writes cannot reach it.
  if (is_view_) {
    owned_.assign(view_.begin(), view_.end());
    view_ = {};
    is_view_ = false;
  }
  return owned_;
}

template <typename F>
int64_t Polynomial<F>::degree() const {
  const std::span<const F> c = coefficients();
  // Testing before decrementing lets the unsigned index stop at 0 and makes an empty list fall
  // straight through to -1. Nothing is cached, so each call rescans the trailing zeros.
  for (std::size_t i = c.size(); i-- > 0;) {
    if (!c[i].is_zero()) return static_cast<int64_t>(i);
  }
  return -1;
}

template <typename F>
std::optional<F> Polynomial<F>::leading_coefficient() const {
  const int64_t d = degree();
  if (d < 0) return std::nullopt;
  return coefficients()[static_cast<std::size_t>(d)];
}

template <typename F>
F Polynomial<F>::evaluate(const F& x) const {
  const std::span<const F> c = coefficients();
  F acc{};
  // For [1, 2, 3] at x = 2 the accumulator goes 3, 3 * 2 + 2 = 8, 8 * 2 + 1 = 17. Trailing zeros
  // cost steps but leave it at zero.
  for (std::size_t i = c.size(); i-- > 0;) acc = acc * x + c[i];
  return acc;
}

template <typename F>
template <typename S>
Polynomial<ProductField<F, S>> Polynomial<F>::scale(const S& alpha) const {
  using R = ProductField<F, S>;
  const std::span<const F> c = coefficients();
  std::vector<R> out(c.size());
  // The running power stays in S, so a prime-field alpha is raised with prime-field products even
  // when the coefficients are extension elements. It starts at one, which leaves the constant term
  // unchanged.
  S power = S::one();
  for (std::size_t i = 0; i < c.size(); ++i) {
    out[i] = c[i] * power;
    power *= alpha;
  }
  return Polynomial<R>(std::move(out));
}

template <typename F>
Polynomial<F> Polynomial<F>::multiply(const Polynomial& other) const {
  const int64_t a = degree();
  const int64_t b = other.degree();
  // The degrees are signed and a zero operand counts as -1, so the zero test sits inside each
  // branch. Zero times degree 10 gives an empty list, while zero times degree 300 has sum 299 and
  // gives 300 zeros.
  if (a + b < kNttMultiplicationThreshold) {
    if (a < 0 || b < 0) return Polynomial();
    return Polynomial(schoolbook(coefficients().first(static_cast<std::size_t>(a) + 1),
                                 other.coefficients().first(static_cast<std::size_t>(b) + 1)));
  }
  const std::size_t d = static_cast<std::size_t>(a + b);
  // A zero operand: the cyclic product of zeros, d + 1 of them.
  if (a < 0 || b < 0) return Polynomial(std::vector<F>(d + 1));
  // A transform of length n yields the product modulo x^n - 1, so n must exceed d or high terms
  // would wrap onto low ones. Degrees 200 and 100 give d = 300 and n = 512.
  const std::size_t n = std::bit_ceil(d + 1);  // smallest power of two above d
  std::vector<F> lhs(n), rhs(n);
  std::copy_n(coefficients().begin(), a + 1, lhs.begin());
  std::copy_n(other.coefficients().begin(), b + 1, rhs.begin());
  ntt(std::span(lhs));
  ntt(std::span(rhs));
  for (std::size_t i = 0; i < n; ++i) lhs[i] *= rhs[i];
  rhs = {};
  intt(std::span(lhs));
  // Entries above d are zero because the product has degree d, so cutting them loses nothing.
  lhs.resize(d + 1);
  return Polynomial(std::move(lhs));
}

template <typename F>
std::pair<Polynomial<F>, Polynomial<F>> Polynomial<F>::naive_divide(
    const Polynomial& divisor) const {
  const std::optional<F> lead = divisor.leading_coefficient();
  if (!lead) panic("divisor should be non-zero");
  const F lead_inv = lead->inverse();
  const int64_t self_deg = degree();
  const int64_t div_deg = divisor.degree();
  // A zero dividend has degree -1 and also leaves here, since a nonzero divisor has degree at
  // least 0. The remainder is an owned copy even when self is a view.
  if (self_deg < div_deg) {
    const std::span<const F> c = coefficients();
    return {Polynomial(), Polynomial(std::vector<F>(c.begin(), c.end()))};
  }
  const std::size_t dd = static_cast<std::size_t>(div_deg);
  const std::size_t q = static_cast<std::size_t>(self_deg - div_deg);
  const std::span<const F> g = divisor.coefficients();
  // Trimming to the degree makes rem.back() the coefficient of x^(i + dd) at the start of step i.
  // Each step drops one entry, so exactly dd remain at the end, and none for a constant divisor.
  std::vector<F> rem(coefficients().begin(), coefficients().begin() + self_deg + 1);
  std::vector<F> quot(q + 1);
  // Step i removes the term of degree i + dd and records the quotient coefficient of x^i.
  for (std::size_t i = q + 1; i-- > 0;) {
    // Dividing [5, 3, 1] by [1, 1]: step 1 takes c = 1 and leaves [5, 2], step 0 takes c = 2 and
    // leaves [3]. The quotient is [2, 1] and the remainder [3].
    const F c = rem.back() * lead_inv;
    // The top term cancels exactly by the choice of c, so it is popped instead of subtracted, and
    // the inner loop covers just the dd lower coefficients of the divisor. The pop must precede
    // the zero test, or the next step would read the wrong coefficient.
    rem.pop_back();
    quot[i] = c;
    if (c.is_zero()) continue;
    F* const r = rem.data() + i;
    for (std::size_t k = dd; k-- > 0;) r[k] -= c * g[k];
  }
  return {Polynomial(std::move(quot)), Polynomial(std::move(rem))};
}

template <typename F>
Polynomial<F> Polynomial<F>::reverse() const {
  // Trailing zeros are cut first, or they would become low-order zeros of the result. Low-order
  // zeros of self do turn into trailing ones, so reversing twice can shorten the list: [0, 0, 1]
  // gives [1, 0, 0], then [1].
  const std::span<const F> c = coefficients().first(static_cast<std::size_t>(degree() + 1));
  return Polynomial(std::vector<F>(c.rbegin(), c.rend()));
}

template <typename F>
Polynomial<F> Polynomial<F>::shift_coefficients(std::size_t k) && {
  return shift_coefficients_owned(k);
}

template <typename F>
Polynomial<F> Polynomial<F>::shift_coefficients_owned(std::size_t k) {
  std::vector<F>& c = mutable_coefficients();
  c.insert(c.begin(), k, F{});
  // The list is moved out of this object, which both callers can afford: the rvalue overload is
  // given an expiring polynomial and the const one works on a temporary copy.
  return Polynomial(std::move(c));
}

template <typename F>
std::vector<F> Polynomial<F>::into_coefficients() && {
  const std::size_t len = static_cast<std::size_t>(degree() + 1);
  // A view copies only the prefix it needs, without first building an owned copy of the full list.
  if (is_view_) return std::vector<F>(view_.begin(), view_.begin() + len);
  owned_.resize(len);
  return std::move(owned_);
}

template <typename F>
Polynomial<F> Polynomial<F>::zerofier(std::span<const F> roots) {
  const std::size_t n = roots.size();
  // The halves of 100 or more roots are never empty, so the recursion ends in the loop below. Both
  // factors are monic with no trailing zeros, so multiply returns exactly n + 1 coefficients; it
  // uses the transform from 256 roots on.
  if (n >= 100) {
    const std::size_t half = n / 2;
    return zerofier(roots.first(half)).multiply(zerofier(roots.subspan(half)));
  }
  // Multiplies the running product by (x - r) in place, one root at a time.
  std::vector<F> c(n + 1);
  c[0] = F::one();
  for (std::size_t k = 1; k <= n; ++k) {
    const F r = roots[k - 1];
    // Going downwards keeps c[i - 1] at its value from the previous round when it is read. Roots 2
    // and 3 turn [1, 0, 0] into [-2, 1, 0] and then [6, -5, 1].
    for (std::size_t i = k; i >= 1; --i) c[i] = c[i - 1] - r * c[i];
    c[0] = -r * c[0];
  }
  return Polynomial(std::move(c));
}

template <typename F>
std::string Polynomial<F>::debug_string(DebugStyle style) const {
  return internal::debug_record(
      "Polynomial", {{"coefficients", internal::debug_list_of(coefficients(), style)}}, style);
}

template <typename F>
Polynomial<F> operator+(Polynomial<F> a, Polynomial<F> b) {
  // The longer stored list becomes the result, so no list has to grow. Operands arrive by value,
  // so a caller that moves them in saves a copy, and the result is owned even when both were
  // views.
  if (a.coefficients().size() >= b.coefficients().size()) {
    std::vector<F>& out = a.mutable_coefficients();
    const std::span<const F> rhs = b.coefficients();
    for (std::size_t i = 0; i < rhs.size(); ++i) out[i] += rhs[i];
    return a;
  }
  std::vector<F>& out = b.mutable_coefficients();
  const std::span<const F> lhs = a.coefficients();
  for (std::size_t i = 0; i < lhs.size(); ++i) out[i] = lhs[i] + out[i];
  return b;
}

template <typename F>
Polynomial<F> operator-(Polynomial<F> a, Polynomial<F> b) {
  if (a.coefficients().size() >= b.coefficients().size()) {
    std::vector<F>& out = a.mutable_coefficients();
    const std::span<const F> rhs = b.coefficients();
    for (std::size_t i = 0; i < rhs.size(); ++i) out[i] -= rhs[i];
    return a;
  }
  std::vector<F>& out = b.mutable_coefficients();
  const std::span<const F> lhs = a.coefficients();
  for (std::size_t i = 0; i < lhs.size(); ++i) out[i] = lhs[i] - out[i];
  // Positions beyond the shorter left operand are 0 - b[i], so the tail needs negating, unlike in
  // the sum. [1] - [2, 3] gives [-1, -3].
  for (std::size_t i = lhs.size(); i < out.size(); ++i) out[i] = -out[i];
  return b;
}

Polynomial<BFieldElement> operator*(const Polynomial<BFieldElement>& a,
                                    const Polynomial<BFieldElement>& b) {
  const int64_t da = a.degree();
  const int64_t db = b.degree();
  // The schoolbook routine needs nonempty operands, so zero is answered here, with an empty list
  // at every size.
  if (da < 0 || db < 0) return {};
  return Polynomial<BFieldElement>(
      schoolbook(a.coefficients().first(static_cast<std::size_t>(da) + 1),
                 b.coefficients().first(static_cast<std::size_t>(db) + 1)));
}

template <typename F>
std::string debug_string(std::span<const Polynomial<F>> polynomials, DebugStyle style) {
  return internal::debug_list_of(polynomials, style);
}

template class Polynomial<BFieldElement>;
template class Polynomial<XFieldElement>;
// scale is a member template, which instantiating the class does not cover, so each pairing of
// coefficient and scalar field is listed. A new pairing needs its own line here to link from other
// sources.
template Polynomial<BFieldElement> Polynomial<BFieldElement>::scale(const BFieldElement&) const;
template Polynomial<XFieldElement> Polynomial<BFieldElement>::scale(const XFieldElement&) const;
template Polynomial<XFieldElement> Polynomial<XFieldElement>::scale(const BFieldElement&) const;
template Polynomial<XFieldElement> Polynomial<XFieldElement>::scale(const XFieldElement&) const;
template Polynomial<BFieldElement> operator+(Polynomial<BFieldElement>, Polynomial<BFieldElement>);
template Polynomial<XFieldElement> operator+(Polynomial<XFieldElement>, Polynomial<XFieldElement>);
template Polynomial<BFieldElement> operator-(Polynomial<BFieldElement>, Polynomial<BFieldElement>);
template Polynomial<XFieldElement> operator-(Polynomial<XFieldElement>, Polynomial<XFieldElement>);
template std::string debug_string(std::span<const Polynomial<BFieldElement>>, DebugStyle);
template std::string debug_string(std::span<const Polynomial<XFieldElement>>, DebugStyle);

}  // namespace lumera::math
