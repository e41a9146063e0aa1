// Interpolation: Lagrange, divide and conquer on the pool, on cosets by inverse NTT, and on
// cosets modulo a polynomial.
#include <bit>

#include "lumera/math/ntt.h"
#include "lumera/math/polynomial.h"
#include "lumera/panic.h"
#include "lumera/pool.h"

namespace lumera::math {
namespace {

// From this many points on, `par_interpolate` splits the domain.
constexpr std::size_t kLagrangeCutoff = 256;
// Modular coset interpolation: Lagrange below kModularLagrangeBelow points, one inverse NTT
// up to kModularNttUpTo points, the even/odd split above.
constexpr std::size_t kModularLagrangeBelow = 256;
// Above this length the even/odd split recurses until the halves fit: 2^18 values become two
// halves of 2^17, each done by one inverse NTT.
constexpr std::size_t kModularNttUpTo = std::size_t{1} << 17;

// The zero check comes first, so two empty lists report the missing points although their lengths
// agree.
void check_interpolation_lists(std::size_t n_points, std::size_t n_values) {
  if (n_points == 0) panic("interpolation must happen through more than zero points");
  if (n_points != n_values) panic("The domain and values lists have to be of equal length.");
}

// Every coefficient times the scalar s.
template <typename F>
Polynomial<F> times_scalar(const Polynomial<F>& p, BFieldElement s) {
  std::vector<F> c(p.coefficients().begin(), p.coefficients().end());
  for (F& e : c) e = e * s;
  return Polynomial<F>(std::move(c));
}

template <typename F>
Polynomial<F> one() {
  return Polynomial<F>(std::vector<F>{F::one()});
}

}  // namespace

// Hands out the current state and only then squares and reduces it. The first item is therefore
// the start polynomial unreduced, and item i is congruent to start^(2^i). The squaring also runs
// after the last item, so a count of one already reduces by the modulus, while a count of zero
// never touches it.
template <typename F>
std::optional<Polynomial<F>> SuccessiveSquares<F>::next() {
  if (remaining_ == 0) return std::nullopt;
  --remaining_;
  Polynomial<F> item = state_;
  state_ = state_.multiply(state_).reduce(*modulus_);
  return item;
}

// Entry i of the two lists is congruent, modulo the modulus, to the zerofier of 2^i points:
// x^(2^i) * offset^(-2^i) - 1 vanishes on offset times the 2^i-th roots of unity, and the odd list
// does the same for offset * w. The offset must be non-zero because it is inverted. The result
// fits only this length, offset and modulus.
template <typename F>
ModularInterpolationPreprocessingData<F> ModularInterpolationPreprocessingData<F>::prepare(
    std::size_t n, BFieldElement offset, const Polynomial<F>& modulus) {
  const std::optional<BFieldElement> root = primitive_root_of_unity(n);
  if (n == 0 || !root) panic("the coset length must be a power of two");
  // Counting trailing zeros gives the logarithm only because n was just shown to be a power of
  // two; n = 32 gives 5 entries per list.
  const uint32_t log2_n = static_cast<uint32_t>(std::countr_zero(n));

  ModularInterpolationPreprocessingData data;
  SuccessiveSquares<F> squares(Polynomial<F>(std::vector<F>{F{}, F::one()}), modulus, log2_n);
  BFieldElement even_scalar = offset.inverse();           // offset^(-2^i)
  BFieldElement odd_scalar = (offset * *root).inverse();  // (offset w)^(-2^i)
  // Scalars and squares advance together, so both carry the exponent 2^i in round i. Squaring a
  // scalar elsewhere in the loop would pair it with the wrong power of x.
  while (std::optional<Polynomial<F>> square = squares.next()) {
    data.even_coset_zerofiers.push_back(times_scalar(*square, even_scalar) - one<F>());
    data.odd_coset_zerofiers.push_back(times_scalar(*square, odd_scalar) - one<F>());
    even_scalar = even_scalar.square();
    odd_scalar = odd_scalar.square();
  }
  std::tie(data.shift_factor_ntt, data.tail_length) = modulus.shift_factor_ntt_with_tail_length();
  return data;
}

// Sums, over the points, the quotient q of the zerofier by (x - a), scaled to take the wanted
// value at a; q vanishes at the other points. The work is quadratic in n. The coefficient list has
// n entries even if the leading ones come out zero.
template <typename F>
Polynomial<F> Polynomial<F>::lagrange_interpolate(std::span<const F> domain,
                                                  std::span<const F> values) {
  check_interpolation_lists(domain.size(), values.size());
  const std::size_t n = domain.size();
  const Polynomial z = zerofier(domain);
  const std::span<const F> zc = z.coefficients();
  std::vector<F> sum(n);
  std::vector<F> q(n);
  for (std::size_t i = 0; i < n; ++i) {
    const F a = domain[i];
    // q = z / (x - a) by synthetic division, q(a) by Horner alongside.
    q[n - 1] = zc[n];
    F acc{};
    // Going downwards, q[c] is final before Horner reads it. For the points 2 and 5, z = x^2 - 7x
    // + 10; at a = 2, q[1] = 1 and q[0] = -7 + 2 * 1 = -5, so q(2) = 2 - 5 = -3, the difference of
    // the points. With one point the loop does not run.
    for (std::size_t c = n - 1; c >= 1; --c) {
      q[c - 1] = zc[c] + a * q[c];
      acc = acc * a + q[c];
    }
    const F q_at_a = acc * a + q[0];
    // q(a) is the product of the differences to the other points, so a repeated point makes it
    // zero and the inversion panics.
    const F w = values[i] * q_at_a.inverse();
    for (std::size_t j = 0; j < n; ++j) sum[j] += w * q[j];
  }
  return Polynomial(std::move(sum));
}

// The phases run one after another because each reads both results of the one before: zerofiers,
// their values on the opposite half, the half interpolants, the products. 257 points split into
// 128 and 129, which both go to Lagrange.
template <typename F>
Polynomial<F> Polynomial<F>::par_interpolate(
    std::span<const F> domain,
    std::span<const F> values) requires std::is_same_v<F, BFieldElement> {
  check_interpolation_lists(domain.size(), values.size());
  const std::size_t n = domain.size();
  if (n <= kLagrangeCutoff) return lagrange_interpolate(domain, values);

  // Each half is interpolated through its values divided by the other half's zerofier, then
  // multiplied by that zerofier: on a left point the left product takes the value and the
  // right one vanishes, and conversely.
  const std::size_t h = n / 2;
  const std::span<const F> left = domain.first(h), right = domain.subspan(h);
  Polynomial z_left, z_right;
  parallel_invoke([&] { z_left = zerofier(left); }, [&] { z_right = zerofier(right); });
  std::vector<F> o_left, o_right;
  parallel_invoke([&] { o_left = z_right.par_batch_evaluate(left); },
                  [&] { o_right = z_left.par_batch_evaluate(right); });
  Polynomial p_left, p_right;
  const auto interpolate_half = [](std::span<const F> points, std::span<const F> half_values,
                                   std::vector<F> other_zerofier_values) {
    // A zero here means that a point lies in both halves, and the batch inversion panics. Repeats
    // within one half surface deeper in the recursion.
    std::vector<F> t = batch_inversion(std::move(other_zerofier_values));
    for (std::size_t k = 0; k < t.size(); ++k) t[k] *= half_values[k];
    return par_interpolate(points, t);
  };
  parallel_invoke(
      [&] { p_left = interpolate_half(left, values.first(h), std::move(o_left)); },
      [&] { p_right = interpolate_half(right, values.subspan(h), std::move(o_right)); });
  Polynomial a_left, a_right;
  parallel_invoke([&] { a_left = p_left.multiply(z_right); },
                  [&] { a_right = p_right.multiply(z_left); });
  return std::move(a_left) + std::move(a_right);
}

// The inverse NTT yields the coefficients of g(x) = p(offset * x), and scaling by the inverse
// offset turns g back into p. The length must be zero or a power of two, and the offset non-zero.
// values[j] belongs to offset * w^j.
template <typename F>
Polynomial<F> Polynomial<F>::fast_coset_interpolate(BFieldElement offset,
                                                    std::span<const F> values) {
  std::vector<F> c(values.begin(), values.end());
  intt(std::span(c));
  return Polynomial(std::move(c)).scale(offset.inverse());
}

template <typename F>
Polynomial<F> Polynomial<F>::fast_modular_coset_interpolate(std::span<const F> values,
                                                            BFieldElement offset,
                                                            const Polynomial& modulus) {
  const std::size_t n = values.size();
  // Must precede the next line: it panics on lengths that have no root, which would otherwise be
  // dereferenced.
  const ModularInterpolationPreprocessingData<F> data =
      ModularInterpolationPreprocessingData<F>::prepare(n, offset, modulus);
  const BFieldElement root = *primitive_root_of_unity(n);

  if (n < kModularLagrangeBelow) {
    std::vector<F> points(n);
    BFieldElement point = offset;
    for (std::size_t j = 0; j < n; ++j) {
      points[j] = F(point);
      point *= root;
    }
    return lagrange_interpolate(points, values).reduce(modulus);
  }
  // The first reduction only shortens the interpolant within its class modulo the modulus; the
  // last one gives the remainder itself.
  if (n <= kModularNttUpTo) {
    return fast_coset_interpolate(offset, values)
        .reduce_by_ntt_friendly_modulus(data.shift_factor_ntt, data.tail_length)
        .reduce(modulus);
  }
  // At an even point the odd half's zerofier x^(n/2) (offset w)^(-n/2) - 1 is -2 and the even
  // half's vanishes, and conversely; the factor -1/2 cancels the -2.
  const BFieldElement minus_half((BFieldElement::kP - 1) / 2);
  // Twice (P - 1) / 2 is P - 1, that is -1, so minus_half is -1/2. With P = 17 it would be 8, and
  // 8 * -2 = -16 = 1.
  std::vector<F> even(n / 2), odd(n / 2);
  for (std::size_t k = 0; k < n / 2; ++k) {
    even[k] = values[2 * k] * minus_half;
    odd[k] = values[2 * k + 1] * minus_half;
  }
  // The recursive calls look up their own root for n / 2 points. The pairing of even[k] with
  // offset * root^(2k) holds only if that root is the square of this one.
  const Polynomial even_part = fast_modular_coset_interpolate(even, offset, modulus);
  const Polynomial odd_part = fast_modular_coset_interpolate(odd, offset * root, modulus);
  // The last entry has exponent n / 2: for n = 2^18 there are 18 entries, and u = 17.
  const std::size_t u = data.odd_coset_zerofiers.size() - 1;  // log2(n / 2)
  return (even_part.multiply(data.odd_coset_zerofiers[u]) +
          odd_part.multiply(data.even_coset_zerofiers[u]))
      .reduce(modulus);
}

// The templates are defined in this source file, so a further field type needs an instantiation
// here. par_interpolate stays outside the macro because it is constrained to BFieldElement.
#define LUMERA_POLYNOMIAL_INTERPOLATE(F)                                                           \
  template Polynomial<F> Polynomial<F>::lagrange_interpolate(std::span<const F>,                   \
                                                             std::span<const F>);                  \
  template Polynomial<F> Polynomial<F>::fast_coset_interpolate(BFieldElement, std::span<const F>); \
  template Polynomial<F> Polynomial<F>::fast_modular_coset_interpolate(                            \
      std::span<const F>, BFieldElement, const Polynomial<F>&);                                    \
  template struct ModularInterpolationPreprocessingData<F>;                                        \
  template class SuccessiveSquares<F>;
LUMERA_POLYNOMIAL_INTERPOLATE(BFieldElement)
LUMERA_POLYNOMIAL_INTERPOLATE(XFieldElement)
#undef LUMERA_POLYNOMIAL_INTERPOLATE
template Polynomial<BFieldElement> Polynomial<BFieldElement>::par_interpolate(
    std::span<const BFieldElement>, std::span<const BFieldElement>);

}  // namespace lumera::math
