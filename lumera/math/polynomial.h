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
using ProductField = std::conditional_t<std::is_same_v<F, XFieldElement> ||
                                            std::is_same_v<S, XFieldElement>,
                                        XFieldElement, BFieldElement>;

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

  // "Polynomial { coefficients: [...] }" with each coefficient in its Debug form.
  [[nodiscard]] std::string debug_string(DebugStyle style = {}) const;

 private:
  Polynomial shift_coefficients_owned(std::size_t k);

  std::vector<F> owned_;
  std::span<const F> view_;
  bool is_view_ = false;
};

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

}  // namespace lumera::math
