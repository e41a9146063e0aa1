// Reduction modulo a polynomial: long division, NTT-friendly and structured multiples, and
// the quasi-linear division helpers of internal/fast_division.h.
#include <algorithm>
#include <bit>

#include "lumera/math/internal/fast_division.h"
#include "lumera/math/ntt.h"
#include "lumera/math/polynomial.h"
#include "lumera/panic.h"

namespace lumera::math {
namespace {

// Below this many terms (or modulus degree) the quadratic recurrences beat Newton's iteration.
constexpr std::size_t kDirectSeriesCutoff = 64;

// Pads as well as cuts: the result has exactly len entries even when the product stored fewer, so
// callers may index up to len without a size check.
template <typename F>
std::vector<F> truncated(Polynomial<F> p, std::size_t len) {
  std::vector<F> c = std::move(p.mutable_coefficients());
  c.resize(len);
  return c;
}

// Copies the stored list entry by entry, trailing zeros included. Copying the polynomial itself
// would keep a view a view, and the result would then depend on the caller's list.
template <typename F>
Polynomial<F> owned_copy(const Polynomial<F>& p) {
  return Polynomial<F>(std::vector<F>(p.coefficients().begin(), p.coefficients().end()));
}

}  // namespace

namespace internal {

// Newton's iteration for 1 / a mod x^n_terms. Unless n_terms is 0, a needs at least one entry and
// a[0] must be invertible; terms past the end of a count as zero. For a = 1 - x, g = {1} gives e =
// d = {0, -1}, and g becomes {1, 1}.
template <typename F>
std::vector<F> power_series_inverse(std::span<const F> a, std::size_t n_terms) {
  if (n_terms == 0) return {};
  std::vector<F> g = {a[0].inverse()};
  // g <- g - g (a g - 1) mod x^next doubles the number of correct terms; a g - 1 vanishes
  // below the old precision, so the old terms stay as they are.
  for (std::size_t precision = 1; precision < n_terms;) {
    // The last step is cut to the requested length: for 100 terms the precision runs 1, 2, 4, ...,
    // 64, 100.
    const std::size_t next = std::min(2 * precision, n_terms);
    const Polynomial<F> a_low(std::vector<F>(a.begin(), a.begin() + std::min(next, a.size())));
    const Polynomial<F> g_poly(g);
    std::vector<F> e = truncated(a_low.multiply(g_poly), next);
    e[0] -= F::one();
    const std::vector<F> d = truncated(g_poly.multiply(Polynomial<F>(std::move(e))), next);
    g.resize(next);
    // The old g has no term at these positions, so g - d is just -d here.
    for (std::size_t i = precision; i < next; ++i) g[i] = -d[i];
    precision = next;
  }
  return g;
}

// Both arguments may store zeros above their degree; lengths are taken from the degrees. The
// quasi-linear path returns exactly deg b stored coefficients, without trimming leading zeros.
template <typename F>
Polynomial<F> fast_remainder(const Polynomial<F>& a, const Polynomial<F>& b) {
  const int64_t da = a.degree();
  const int64_t db = b.degree();
  if (db < 0) panic("divisor should be non-zero");
  if (da < db) return owned_copy(a);
  const std::size_t d = static_cast<std::size_t>(db);
  const std::size_t k = static_cast<std::size_t>(da - db) + 1;  // quotient length
  // Long division costs about d * k, so one small factor is enough to keep it cheap. With degrees
  // 990 and 500, k is 491 and the series path is taken.
  if (d < kDirectSeriesCutoff || k < kDirectSeriesCutoff) return a.naive_divide(b).second;
  // rev(a) = rev(q) rev(b) mod x^k, so rev(q) = rev(a) / rev(b) as power series.
  const Polynomial<F> b_rev = b.reverse();
  // The constant term of b_rev is the leading coefficient of b, which is nonzero because db is the
  // degree, so the series inverse exists.
  const std::vector<F> inv = power_series_inverse(b_rev.coefficients(), k);
  const std::span<const F> ac = a.coefficients();
  std::vector<F> a_top(k);
  // Reads the k highest coefficients downwards from the degree, not from the end of the list,
  // which may hold zeros.
  for (std::size_t i = 0; i < k; ++i) a_top[i] = ac[static_cast<std::size_t>(da) - i];
  std::vector<F> q_rev = truncated(Polynomial<F>(std::move(a_top)).multiply(Polynomial<F>(inv)), k);
  std::reverse(q_rev.begin(), q_rev.end());
  const Polynomial<F> qb = Polynomial<F>(std::move(q_rev)).multiply(b);
  // a - q b has degree below d, so the higher coefficients cancel and just the low d need
  // computing.
  std::vector<F> rem(ac.begin(), ac.begin() + d);
  const std::span<const F> qbc = qb.coefficients();
  for (std::size_t i = 0; i < d && i < qbc.size(); ++i) rem[i] -= qbc[i];
  return Polynomial<F>(std::move(rem));
}

}  // namespace internal

template <typename F>
Polynomial<F> Polynomial<F>::reduce(const Polynomial& modulus) const {
  const int64_t d = modulus.degree();
  if (d < 0) panic("Cannot divide by zero; needed for reduce.");
  if (d == 0) return Polynomial();
  const int64_t self_deg = degree();
  if (self_deg < d) return owned_copy(*this);
  // Far larger dividends are first shrunk by multiples of the modulus. For d = 128, degree 512
  // still goes straight to fast_remainder and 513 takes fast_reduce.
  if (self_deg > 4 * d) return fast_reduce(modulus);
  // The remainder of long division; large moduli take the quasi-linear path to it.
  return internal::fast_remainder(*this, modulus);
}

// Shrinks in stages, each replacing the polynomial by a shorter one congruent to it modulo the
// modulus, so the last division gives the same remainder. A zero modulus has degree -1, passes
// both early returns and panics in structured_multiple_of_degree.
template <typename F>
Polynomial<F> Polynomial<F>::fast_reduce(const Polynomial& modulus) const {
  const int64_t d = modulus.degree();
  if (d == 0) return Polynomial();
  if (degree() < d) return owned_copy(*this);
  const auto [shift_ntt, tail_length] = modulus.shift_factor_ntt_with_tail_length();
  Polynomial r = reduce_by_ntt_friendly_modulus(shift_ntt, tail_length);
  // At most n coefficients are left, n being the NTT length. For d above 128, n is below 4d, so
  // this stage runs just for small moduli (d up to 63), where the minimum length of 256 dominates.
  if (r.degree() > 4 * d) {
    const Polynomial multiple =
        modulus.structured_multiple_of_degree(3 * static_cast<std::size_t>(d) + 1);
    r = r.reduce_by_structured_multiple(multiple);
  }
  return internal::fast_remainder(r, modulus);  // the remainder of long division
}

// For a non-constant f, returns x^n - (x^n mod f), whose coefficients of degrees d to n - 1 are
// zero. With r = rev(f), the product r g is 1 up to x^(n-d), and reversing it turns that run of
// zeros into the gap. For f = x - a and n = 2: r = 1 - a x, g = 1 + a x, r g = 1 - a^2 x^2,
// reversed x^2 - a^2.
template <typename F>
Polynomial<F> Polynomial<F>::structured_multiple_of_degree(std::size_t n) const {
  const int64_t deg = degree();
  if (deg < 0) panic("cannot compute multiples of zero");
  const std::size_t d = static_cast<std::size_t>(deg);
  if (n < d) panic("cannot compute multiple of smaller degree.");
  if (d == 0) {
    std::vector<F> c(n + 1);
    c[n] = coefficients()[0].inverse();
    return Polynomial(std::move(c));
  }
  const Polynomial r = reverse();  // r_0 is the leading coefficient
  const std::span<const F> rc = r.coefficients();
  const std::size_t n_terms = n - d + 1;
  // The power-series inverse g of r to n - d + 1 terms; the series is unique, so the direct
  // recurrence and Newton's iteration give the same terms.
  std::vector<F> g;
  if (n_terms <= kDirectSeriesCutoff || d <= kDirectSeriesCutoff) {
    g.resize(n_terms);
    const F r0_inv = rc[0].inverse();
    g[0] = r0_inv;
    for (std::size_t j = 1; j < n_terms; ++j) {
      // Coefficient j of r g must be zero for j > 0; solving that for g[j] uses the earlier terms,
      // hence the ascending order.
      F sum{};
      for (std::size_t k = 1; k <= std::min(j, d); ++k) sum += rc[k] * g[j - k];
      g[j] = -(r0_inv * sum);
    }
  } else {
    g = internal::power_series_inverse(rc, n_terms);
  }
  const Polynomial q = r.multiply(Polynomial(std::move(g)));
  Polynomial p = q.reverse();
  // The product loses degree when the low coefficients of the multiple are zero; the shift
  // restores it. For x^200 and n = 512 the product is 1, and the shift is the full 512.
  const std::size_t shift = n - static_cast<std::size_t>(p.degree());
  return std::move(p).shift_coefficients(shift);
}

template <typename F>
std::pair<std::vector<F>, std::size_t> Polynomial<F>::shift_factor_ntt_with_tail_length() const {
  const int64_t d = degree();
  // The tail has at most d coefficients, so a length of at least 2d leaves half or more of each
  // window to be folded. Degree 128 gives 256, degree 129 gives 512.
  const std::size_t n = std::bit_ceil(static_cast<std::size_t>(std::max<int64_t>(2 * d, 256)));
  const Polynomial multiple = structured_multiple_of_degree(n);
  const std::span<const F> mc = multiple.coefficients();
  // Starts at 1 so that a multiple equal to x^n, with nothing below it, still reports a tail of
  // one coefficient.
  std::size_t tail_length = 1;
  for (std::size_t i = n; i-- > 0;) {
    if (!mc[i].is_zero()) {
      tail_length = i + 1;
      break;
    }
  }
  std::vector<F> v(mc.begin(), mc.begin() + n);
  ntt(std::span(v));
  return {std::move(v), tail_length};
}

// Folds from the top with x^n = -T, where shift_ntt is the transform of T and T has at most
// tail_length coefficients. The result is congruent to self and has at most n stored coefficients,
// but is not yet the remainder.
template <typename F>
Polynomial<F> Polynomial<F>::reduce_by_ntt_friendly_modulus(std::span<const F> shift_ntt,
                                                            std::size_t tail_length) const {
  const std::size_t n = shift_ntt.size();
  if (!std::has_single_bit(n)) panic("assertion failed: domain_length.is_power_of_two()");
  const std::span<const F> self = coefficients();
  const std::size_t len = self.size();
  if (len < n) return owned_copy(*this);
  const std::size_t m = tail_length;
  if (m >= n) panic("attempt to divide by zero");
  const std::size_t h = n - m;
  // Rounds up (len - n) / h, so the first window reaches the end of self. With n = 256, m = 40 and
  // len = 257, h is 216, one round is needed and the window starts at degree 216. For len = n
  // there is no round.
  const std::size_t n_chunks = (len - n + h - 1) / h;
  const std::size_t start = n_chunks * h;
  // The window holds the coefficients of degrees start ... start + n - 1 of a polynomial
  // congruent to self whose coefficients below `start` are still self's.
  std::vector<F> window(n);
  std::copy(self.begin() + std::min(start, len), self.end(), window.begin());
  std::vector<F> product(n);
  for (std::size_t k = n_chunks; k-- > 0;) {
    // product = T * (window above m), of degree at most n - 2: the cyclic product does not
    // wrap. x^(kh) x^n W_hi is then replaced by -x^(kh) T W_hi.
    std::copy(window.begin() + m, window.end(), product.begin());
    // The buffer still holds the previous round's product above h, which must not enter the
    // transform.
    std::fill(product.begin() + h, product.end(), F{});
    ntt(std::span(product));
    for (std::size_t i = 0; i < n; ++i) product[i] *= shift_ntt[i];
    intt(std::span(product));
    // The high part is already saved in product, so it may be overwritten. Copying backwards
    // matters when m > h, as source and target then overlap.
    std::copy_backward(window.begin(), window.begin() + m, window.end());
    std::copy_n(self.begin() + k * h, h, window.begin());
    for (std::size_t i = 0; i < n; ++i) window[i] -= product[i];
  }
  return Polynomial(std::move(window));
}

// The same sliding window as reduce_by_ntt_friendly_modulus, for a monic multiple of arbitrary
// degree j and with ordinary products. Each round folds the top step coefficients.
template <typename F>
Polynomial<F> Polynomial<F>::reduce_by_structured_multiple(const Polynomial& multiple) const {
  const int64_t deg = multiple.degree();
  if (deg == 0) panic("multiple must not be constant");
  if (deg < 0) panic("cannot reduce by zero");
  const std::size_t j = static_cast<std::size_t>(deg);
  if (!(*multiple.leading_coefficient() == F::one())) panic("multiple must be monic");
  const Polynomial shift = multiple - x_to_the(j);
  if (!(shift.degree() < deg)) {
    panic("assertion failed: shift_polynomial.degree() < multiple.degree()");
  }
  // Zero when the multiple is x^j itself, as the zero polynomial has degree -1; the high part is
  // then simply dropped.
  const std::size_t t = static_cast<std::size_t>(shift.degree() + 1);
  const std::size_t step = j - t;
  if (step == 0) panic("attempt to divide by zero");
  const std::span<const F> self = coefficients();
  const std::size_t len = self.size();
  if (len < j) return owned_copy(*this);
  const std::size_t n_chunks = (len - j + step - 1) / step;
  const std::size_t start = n_chunks * step;
  std::vector<F> window(j);
  std::copy(self.begin() + std::min(start, len), self.end(), window.begin());
  for (std::size_t k = n_chunks; k-- > 0;) {
    // The high part has j - t entries and shift has degree t - 1, so the product has degree at
    // most j - 2 and fits the window.
    const Polynomial high(std::vector<F>(window.begin() + t, window.end()));
    const Polynomial p = high.multiply(shift);
    const std::span<const F> pc = p.coefficients();
    std::copy_backward(window.begin(), window.begin() + t, window.end());
    std::copy_n(self.begin() + k * step, step, window.begin());
    for (std::size_t i = 0; i < j && i < pc.size(); ++i) window[i] -= pc[i];
  }
  return Polynomial(std::move(window));
}

// The template bodies live in this source file, so other translation units can link against them
// just for the fields instantiated here. A new template used elsewhere needs its own entry.
#define LUMERA_POLYNOMIAL_REDUCE(F)                                                             \
  template Polynomial<F> Polynomial<F>::reduce(const Polynomial&) const;                        \
  template Polynomial<F> Polynomial<F>::fast_reduce(const Polynomial&) const;                   \
  template Polynomial<F> Polynomial<F>::structured_multiple_of_degree(std::size_t) const;       \
  template std::pair<std::vector<F>, std::size_t>                                               \
  Polynomial<F>::shift_factor_ntt_with_tail_length() const;                                     \
  template Polynomial<F> Polynomial<F>::reduce_by_ntt_friendly_modulus(std::span<const F>,      \
                                                                       std::size_t) const;      \
  template Polynomial<F> Polynomial<F>::reduce_by_structured_multiple(const Polynomial&) const; \
  template std::vector<F> internal::power_series_inverse(std::span<const F>, std::size_t);      \
  template Polynomial<F> internal::fast_remainder(const Polynomial<F>&, const Polynomial<F>&);
LUMERA_POLYNOMIAL_REDUCE(BFieldElement)
LUMERA_POLYNOMIAL_REDUCE(XFieldElement)
#undef LUMERA_POLYNOMIAL_REDUCE

}  // namespace lumera::math
