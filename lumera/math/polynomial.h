// Polynomial<F>: a univariate polynomial over the prime field (F = BFieldElement) or its cubic
// extension (F = XFieldElement), coefficients lowest degree first, owned or viewed.
// A polynomial is a value; distinct polynomials may be used from any threads at once, and a
// view may be read from several threads. The NTT product shares only the read-only NTT caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"

namespace lumera::math {

// The field of a product of an F and an S: the extension field if either is.
template <typename F, typename S>
using ProductField =
    std::conditional_t<std::is_same_v<F, XFieldElement> || std::is_same_v<S, XFieldElement>,
                       XFieldElement, BFieldElement>;

template <typename F>
class ZerofierTree;
template <typename F>
struct ModularInterpolationPreprocessingData;

template <typename F>
class Polynomial {
 public:
  // Degree sums from which `multiply` uses the NTT instead of the schoolbook method.
  static constexpr int64_t kNttMultiplicationThreshold = 256;

  // The zero polynomial, with no coefficients.
  Polynomial() = default;
  // Takes ownership of `coefficients`.
  explicit Polynomial(std::vector<F> coefficients) : owned_(std::move(coefficients)) {}

  [[nodiscard]] static Polynomial from_coefficients(std::vector<F> coefficients) {
    return Polynomial(std::move(coefficients));
  }
  // A read-only view of a list owned by the caller, which must outlive the view and every
  // copy of it and stay unchanged meanwhile. The first change copies the list.
  [[nodiscard]] static Polynomial from_view(std::span<const F> coefficients) {
    Polynomial p;
    p.view_ = coefficients;
    p.is_view_ = true;
    return p;
  }
  // x^n: n zeros followed by one.
  [[nodiscard]] static Polynomial x_to_the(uint64_t n);

  // Copying an owned polynomial copies its list; copying a view makes another view.
  Polynomial(const Polynomial&) = default;
  Polynomial& operator=(const Polynomial&) = default;
  Polynomial(Polynomial&&) noexcept = default;
  Polynomial& operator=(Polynomial&&) noexcept = default;

  // The stored list, trailing zeros included. Valid until the polynomial changes or dies
  // (for a view: as long as the viewed list).
  [[nodiscard]] std::span<const F> coefficients() const {
    return is_view_ ? view_ : std::span<const F>(owned_);
  }
  // The stored list for writing; a view is copied into an owned list first.
  [[nodiscard]] std::vector<F>& mutable_coefficients();
  [[nodiscard]] bool is_view() const { return is_view_; }

  // The index of the last nonzero coefficient; -1 for the zero polynomial.
  [[nodiscard]] int64_t degree() const;
  [[nodiscard]] bool is_zero() const { return degree() == -1; }
  // The coefficient at the degree; none for the zero polynomial.
  [[nodiscard]] std::optional<F> leading_coefficient() const;

  // The value at x by Horner's rule over every stored coefficient; zero for no coefficients.
  [[nodiscard]] F evaluate(const F& x) const;
  // p(alpha * x): coefficient i times alpha^i, every stored position kept.
  template <typename S>
  [[nodiscard]] Polynomial<ProductField<F, S>> scale(const S& alpha) const;
  // The product: schoolbook while deg(self) + deg(other) < 256, else by NTT of the smallest
  // power-of-two length above the product's degree. Stored coefficients above the degrees
  // are ignored; the result has deg + 1 coefficients (none for a zero operand below 256).
  [[nodiscard]] Polynomial multiply(const Polynomial& other) const;
  // Schoolbook long division: (quotient, remainder) with self = quotient * divisor + remainder
  // and deg(remainder) < deg(divisor). When deg(self) >= deg(divisor) the remainder has exactly
  // deg(divisor) coefficients; otherwise the quotient is empty and the remainder a copy of
  // self's whole list. Throws Panic "divisor should be non-zero" for a zero divisor.
  [[nodiscard]] std::pair<Polynomial, Polynomial> naive_divide(const Polynomial& divisor) const;
  // The coefficients up to the degree in reverse order: [0, 0, 1, 0] gives [1, 0, 0].
  [[nodiscard]] Polynomial reverse() const;
  // x^k times self: k zeros in front of every stored coefficient.
  [[nodiscard]] Polynomial shift_coefficients(std::size_t k) &&;
  [[nodiscard]] Polynomial shift_coefficients(std::size_t k) const& {
    return Polynomial(*this).shift_coefficients_owned(k);
  }
  // The list without trailing zeros.
  [[nodiscard]] std::vector<F> into_coefficients() &&;

  // ---- zerofiers ----

  // The monic polynomial prod (x - r) over the roots, n + 1 coefficients; [1] for no roots.
  // Below 100 roots the direct product, else the product of the two halves' zerofiers.
  [[nodiscard]] static Polynomial zerofier(std::span<const F> roots);

  // ---- reduction modulo a polynomial ----

  // The remainder modulo `modulus`: none for a constant modulus, a copy of self when its
  // degree is lower, `fast_reduce` above four times the modulus's degree, else the remainder
  // of `naive_divide`. Throws Panic "Cannot divide by zero; needed for reduce." for zero.
  [[nodiscard]] Polynomial reduce(const Polynomial& modulus) const;
  // The same remainder through an NTT-friendly multiple, then a structured multiple of degree
  // 3d + 1 when the degree is still above 4d, then long division.
  [[nodiscard]] Polynomial fast_reduce(const Polynomial& modulus) const;
  // The monic multiple x^n + T of self (deg T < deg self), n + 1 coefficients; for a constant
  // c: c^-1 x^n. Throws Panic "cannot compute multiples of zero" for zero and
  // "cannot compute multiple of smaller degree." for n < deg(self).
  [[nodiscard]] Polynomial structured_multiple_of_degree(std::size_t n) const;
  // (the NTT of T padded to N, the tail length m) for the structured multiple x^N + T of
  // degree N = the smallest power of two >= max(2d, 256); m = 1 + the highest degree below N
  // with a nonzero coefficient, or 1 when T = 0.
  [[nodiscard]] std::pair<std::vector<F>, std::size_t> shift_factor_ntt_with_tail_length() const;
  // A polynomial congruent to self modulo x^n + T, T given by its NTT of length n and its tail
  // length m; a copy of self below n stored coefficients, else exactly n coefficients.
  // Throws Panic "assertion failed: domain_length.is_power_of_two()" when n is not a power of
  // two, "attempt to divide by zero" when m = n.
  [[nodiscard]] Polynomial reduce_by_ntt_friendly_modulus(std::span<const F> shift_ntt,
                                                          std::size_t tail_length) const;
  // A polynomial congruent to self modulo the monic `multiple` x^J + S (deg S < J, J >= 1), a
  // copy below J stored coefficients, else exactly J coefficients.
  [[nodiscard]] Polynomial reduce_by_structured_multiple(const Polynomial& multiple) const;

  // ---- batch evaluation ----

  // The values at each point of `domain`, in domain order; repeated points allowed.
  [[nodiscard]] std::vector<F> batch_evaluate(std::span<const F> domain) const;
  // The values at the points of `tree`'s leaves, left to right.
  [[nodiscard]] std::vector<F> divide_and_conquer_batch_evaluate(const ZerofierTree<F>& tree) const;
  // `batch_evaluate` in one chunk of ceil(n / t) points per pool thread, t = pool_threads().
  [[nodiscard]] std::vector<F> par_batch_evaluate(
      std::span<const F> domain) const requires std::is_same_v<F, BFieldElement>;
  // The values at offset * w^i, i = 0 .. order - 1, w = primitive_root_of_unity(order): one
  // NTT of the scaled list brought to `order` entries. Throws Panic "`Polynomial::
  // fast_coset_evaluate` is currently limited to domains of order greater than the degree of
  // the polynomial." unless degree < order, and the NTT's length panics for a bad order.
  [[nodiscard]] std::vector<F> fast_coset_evaluate(BFieldElement offset, std::size_t order) const;

  // ---- interpolation ----

  // The polynomial of degree below n through (domain_i, values_i), n stored coefficients,
  // in quadratic time. REQUIRES: distinct points. Throws Panic "interpolation must happen
  // through more than zero points" for no points and "The domain and values lists have to be
  // of equal length." for lists of different lengths; equal points end in an inversion of
  // zero.
  [[nodiscard]] static Polynomial lagrange_interpolate(std::span<const F> domain,
                                                       std::span<const F> values);
  // The same interpolant, divide and conquer on the pool above 256 points. Same panics; equal
  // points in different halves throw "Cannot do batch inversion on zero".
  [[nodiscard]] static Polynomial par_interpolate(
      std::span<const F> domain,
      std::span<const F> values) requires std::is_same_v<F, BFieldElement>;
  // The interpolant of values_j at offset * w^j, w = primitive_root_of_unity(n), by one
  // inverse NTT; n stored coefficients. Throws the NTT's length panic, and the inversion
  // panic for a zero offset.
  [[nodiscard]] static Polynomial fast_coset_interpolate(BFieldElement offset,
                                                         std::span<const F> values);
  // A polynomial of degree below deg(modulus) congruent modulo `modulus` to the interpolant of
  // values on the coset offset * <w>: Lagrange below 256 points, one inverse NTT up to 2^17,
  // an even/odd split above. Throws Panic "the coset length must be a power of two" for n = 0
  // or n not a power of two.
  [[nodiscard]] static Polynomial fast_modular_coset_interpolate(std::span<const F> values,
                                                                 BFieldElement offset,
                                                                 const Polynomial& modulus);

  // "Polynomial { coefficients: [...] }" with each coefficient in its Debug form.
  [[nodiscard]] std::string debug_string(DebugStyle style = {}) const;

 private:
  Polynomial shift_coefficients_owned(std::size_t k);

  std::vector<F> owned_;
  std::span<const F> view_;
  bool is_view_ = false;
};

// For a coset offset * <w> of n points and a modulus m: even_coset_zerofiers[i] is congruent
// modulo m to offset^(-2^i) x^(2^i) - 1, odd_coset_zerofiers[i] to (offset w)^(-2^i) x^(2^i) - 1
// (i < log2 n), and (shift_factor_ntt, tail_length) is m's NTT-friendly shift factor.
template <typename F>
struct ModularInterpolationPreprocessingData {
  std::vector<Polynomial<F>> even_coset_zerofiers;
  std::vector<Polynomial<F>> odd_coset_zerofiers;
  std::vector<F> shift_factor_ntt;
  std::size_t tail_length = 0;

  // Throws as `fast_modular_coset_interpolate` does for a bad n or a zero modulus.
  [[nodiscard]] static ModularInterpolationPreprocessingData prepare(std::size_t n,
                                                                     BFieldElement offset,
                                                                     const Polynomial<F>& modulus);
};

// The sequence start, start^2 mod modulus, start^4 mod modulus, ... of `count` items, the first
// unreduced. Each item is produced before the next square is computed.
template <typename F>
class SuccessiveSquares {
 public:
  SuccessiveSquares(Polynomial<F> start, const Polynomial<F>& modulus, uint32_t count)
      : state_(std::move(start)), modulus_(&modulus), remaining_(count) {}
  // The next item, or none after `count` items. `modulus` must outlive the sequence.
  [[nodiscard]] std::optional<Polynomial<F>> next();

 private:
  Polynomial<F> state_;
  const Polynomial<F>* modulus_;
  uint32_t remaining_;
};

template <typename F>
[[nodiscard]] SuccessiveSquares<F> successive_squares(Polynomial<F> start,
                                                      const Polynomial<F>& modulus,
                                                      uint32_t count) {
  return SuccessiveSquares<F>(std::move(start), modulus, count);
}

// Sums and differences position by position over the longer list; nothing is trimmed, so
// x + (-x) is [0, 0].
template <typename F>
[[nodiscard]] Polynomial<F> operator+(Polynomial<F> a, Polynomial<F> b);
template <typename F>
[[nodiscard]] Polynomial<F> operator-(Polynomial<F> a, Polynomial<F> b);
// The schoolbook product at every size (prime field).
[[nodiscard]] Polynomial<BFieldElement> operator*(const Polynomial<BFieldElement>& a,
                                                  const Polynomial<BFieldElement>& b);

// "[P, P, ...]" of the polynomials' Debug forms.
template <typename F>
[[nodiscard]] std::string debug_string(std::span<const Polynomial<F>> polynomials,
                                       DebugStyle style = {});

template <typename F>
std::ostream& operator<<(std::ostream& os, const Polynomial<F>& p) {
  return os << p.debug_string();
}

extern template class Polynomial<BFieldElement>;
extern template class Polynomial<XFieldElement>;
extern template struct ModularInterpolationPreprocessingData<BFieldElement>;
extern template struct ModularInterpolationPreprocessingData<XFieldElement>;
extern template class SuccessiveSquares<BFieldElement>;
extern template class SuccessiveSquares<XFieldElement>;

}  // namespace lumera::math
