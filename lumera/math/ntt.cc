#include "lumera/math/ntt.h"

#include <array>
#include <atomic>
#include <bit>
#include <mutex>
#include <type_traits>

#include "lumera/math/internal/ntt_avx2.h"
#include "lumera/math/internal/ntt_avx512.h"
#include "lumera/math/internal/ntt_cache.h"
#include "lumera/panic.h"
#include "lumera/simd/simd.h"

namespace lumera::math {
namespace {

// Slots of one process-wide cache. A slot's table is built under the slot's mutex by the
// first caller and published with a release store; later readers take the acquire fast path.
// Tables are never freed: transforms may still run while statics are torn down at exit.
template <typename T>
class OnceSlots {
 public:
  template <typename Make>
  const T& get(int slot, Make&& make) {
    if (const T* table = slots_[slot].load(std::memory_order_acquire)) return *table;
    std::lock_guard<std::mutex> lock(mutexes_[slot]);
    if (const T* table = slots_[slot].load(std::memory_order_relaxed)) return *table;
    const T* table = new T(make());
    slots_[slot].store(table, std::memory_order_release);
    return *table;
  }

 private:
  std::array<std::atomic<const T*>, 32> slots_{};
  std::array<std::mutex, 32> mutexes_;
};

OnceSlots<TwiddleTable>& forward_cache() {
  static auto* const cache = new OnceSlots<TwiddleTable>();
  return *cache;
}
OnceSlots<TwiddleTable>& inverse_cache() {
  static auto* const cache = new OnceSlots<TwiddleTable>();
  return *cache;
}
OnceSlots<std::vector<uint32_t>>& swap_cache() {
  static auto* const cache = new OnceSlots<std::vector<uint32_t>>();
  return *cache;
}

// The front end's length checks.
void check_length(std::size_t n) {
  if (n > UINT32_MAX) panic("slice should be no longer than u32::MAX");
  if (n != 0 && !std::has_single_bit(n)) {
    panic("assertion failed: slice_len == 0 || slice_len.is_power_of_two()");
  }
}

BFieldElement root_of(std::size_t n) { return *primitive_root_of_unity(n); }

// ---- butterflies -------------------------------------------------------------------------
//
// Decimation in time after the bit reversal: stage f pairs x[s + j] with x[s + m + j],
// m = 2^f, for every block start s (a multiple of 2m) and j < m, with twiddle t_f[j]. Blocks of
// one stage are independent, so the stages below `kBlockLog` run block by block on a window
// that stays in the core's cache, and only the wider stages sweep the whole list.

template <typename F>
constexpr int kBlockLog = sizeof(F) == sizeof(BFieldElement) ? 15 : 13;  // about 256 KiB

// One butterfly group: lo = x[0, m), hi = x[m, 2m); both are updated in place, so the two
// inputs are read into locals first.
template <typename F>
inline void butterfly_group(F* __restrict lo, F* __restrict hi, const BFieldElement* t,
                            std::size_t m) {
  for (std::size_t j = 0; j < m; ++j) {
    const F u = lo[j];
    const F v = hi[j] * t[j];
    lo[j] = u + v;
    hi[j] = u - v;
  }
}

// Stage f over x[0, len), len a multiple of 2m.
template <typename F>
void butterfly_stage(F* x, std::size_t len, const std::vector<BFieldElement>& t, std::size_t m) {
  if (m == 1 && t[0].is_one()) {
    for (std::size_t s = 0; s < len; s += 2) {
      const F u = x[s];
      const F v = x[s + 1];
      x[s] = u + v;
      x[s + 1] = u - v;
    }
    return;
  }
  for (std::size_t s = 0; s < len; s += 2 * m) butterfly_group(x + s, x + s + m, t.data(), m);
}

uint32_t reverse_bits(uint32_t v, int bits) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  v = (v >> 16) | (v << 16);
  return bits == 0 ? 0 : v >> (32 - bits);
}

// From this length on the permutation runs tile by tile instead of through the swap table.
constexpr int kTiledReversalLog = 12;

// Bit reversal by tiles: write an index as (a, b, c) with a and c of kTileLog bits each; then
// rev(a, b, c) = (rev c, rev b, rev a). The tile of all (a, c) for one b and the tile of rev b
// are copied out row by row (rows are contiguous), and each is written back from the other,
// transposed, so the scattered reads hit a buffer in the core's first-level cache. Row a of a
// tile is copied to buffer row rev(a); then row rev(j) of the other tile is column j of the
// buffer, and the write-back is a plain transposition.
template <typename F>
void bit_reverse_tiled(F* x, int k) {
  constexpr int kTileLog = sizeof(F) == sizeof(BFieldElement) ? 5 : 4;
  constexpr uint32_t kSide = 1u << kTileLog;
  const int middle_bits = k - 2 * kTileLog;
  const int high_shift = k - kTileLog;
  uint32_t rev_low[kSide];
  for (uint32_t c = 0; c < kSide; ++c) rev_low[c] = reverse_bits(c, kTileLog);
  alignas(64) F first[kSide][kSide];
  alignas(64) F second[kSide][kSide];
  const auto row = [&](uint32_t a, uint32_t b) {
    return x + ((std::size_t{a} << high_shift) | (std::size_t{b} << kTileLog));
  };
  const auto copy_out = [&](uint32_t b, F(&buffer)[kSide][kSide]) {
    for (uint32_t a = 0; a < kSide; ++a) std::copy_n(row(a, b), kSide, buffer[rev_low[a]]);
  };
  const auto write_back = [&](uint32_t b, const F(&source)[kSide][kSide]) {
#if defined(__x86_64__)
    if constexpr (std::is_same_v<F, BFieldElement>) {
      if (simd::runs(simd::Level::kAvx2)) {
        uint64_t* rows[kSide];
        for (uint32_t j = 0; j < kSide; ++j) {
          rows[j] = reinterpret_cast<uint64_t*>(row(rev_low[j], b));
        }
        internal::avx2_transpose_tile(reinterpret_cast<const uint64_t*>(source), rows);
        return;
      }
    }
#endif
    for (uint32_t j = 0; j < kSide; ++j) {
      F* const out = row(rev_low[j], b);
      for (uint32_t c = 0; c < kSide; ++c) out[c] = source[c][j];
    }
  };
  for (uint32_t b = 0; b < (1u << middle_bits); ++b) {
    const uint32_t rb = reverse_bits(b, middle_bits);
    if (rb < b) continue;
    copy_out(b, first);
    if (rb == b) {
      write_back(b, first);
      continue;
    }
    copy_out(rb, second);
    write_back(b, second);
    write_back(rb, first);
  }
}

template <typename F>
void bit_reverse(std::span<F> x) {
  const std::size_t n = x.size();
  if (n <= 1) return;
  const int k = std::countr_zero(n);
  if (k >= kTiledReversalLog) {
    bit_reverse_tiled(x.data(), k);
    return;
  }
  const std::vector<uint32_t>& swaps = internal::cached_swap_indices(n);
  LUMERA_CHECK(swaps.size() == n, "swap table does not fit the slice length");
  F* const data = x.data();
  const uint32_t* const partner = swaps.data();
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t j = partner[i];
    if (j != 0) std::swap(data[i], data[j]);
  }
}

// The butterflies without vector instructions.
template <typename F>
void portable_butterflies(F* data, std::size_t n, const TwiddleTable& twiddles) {
  const int n_stages = static_cast<int>(twiddles.size());
  const int block_log = std::min(n_stages, kBlockLog<F>);
  const std::size_t block = std::size_t{1} << block_log;
  for (std::size_t b = 0; b < n; b += block) {
    for (int f = 0; f < block_log; ++f) {
      butterfly_stage(data + b, block, twiddles[f], std::size_t{1} << f);
    }
  }
  for (int f = block_log; f < n_stages; ++f) {
    butterfly_stage(data, n, twiddles[f], std::size_t{1} << f);
  }
}

template <typename F>
void ntt_unchecked_impl(std::span<F> x, const TwiddleTable& twiddles, bool allow_vector) {
  const std::size_t n = x.size();
  const int n_stages = static_cast<int>(twiddles.size());
  bool fits =
      n_stages == 0 || (n != 0 && n_stages <= std::countr_zero(n) && std::has_single_bit(n));
  for (int f = 0; fits && f < n_stages; ++f) fits = twiddles[f].size() >= (std::size_t{1} << f);
  LUMERA_CHECK(fits, "twiddle table does not fit the slice length");

  bit_reverse(x);
  if (n_stages == 0 || n == 0) return;

  F* const data = x.data();
#if defined(__x86_64__)
  // BFieldElement is one Montgomery word and XFieldElement three; the kernels work on words.
  auto* const w = reinterpret_cast<uint64_t*>(data);
  if (allow_vector && n >= 16 && n_stages >= 4 && simd::runs(simd::Level::kAvx512)) {
    if constexpr (std::is_same_v<F, BFieldElement>) {
      internal::avx512_butterflies_base(w, n, twiddles);
    } else {
      internal::avx512_butterflies_extension(w, n, twiddles);
    }
    return;
  }
  if (allow_vector && n >= 8 && n_stages >= 3 && simd::runs(simd::Level::kAvx2)) {
    if constexpr (std::is_same_v<F, BFieldElement>) {
      internal::avx2_butterflies_base(w, n, twiddles);
    } else {
      internal::avx2_butterflies_extension(w, n, twiddles);
    }
    return;
  }
#endif
  portable_butterflies(data, n, twiddles);
}

template <typename F>
void ntt_impl(std::span<F> x) {
  check_length(x.size());
  ntt_unchecked_impl(x, internal::forward_twiddles(x.size()), true);
}

template <typename F>
void intt_impl(std::span<F> x) {
  check_length(x.size());
  const std::size_t n = x.size();
  ntt_unchecked_impl(x, internal::inverse_twiddles(n), true);
  if (n <= 1) return;
  const BFieldElement n_inv = BFieldElement(n).inverse_or_zero();
#if defined(__x86_64__)
  // Every word of every element is scaled by the same factor.
  auto* const w = reinterpret_cast<uint64_t*>(x.data());
  const std::size_t n_words = n * (sizeof(F) / sizeof(uint64_t));
  if (simd::runs(simd::Level::kAvx512)) {
    internal::avx512_scale(w, n_words, n_inv.raw());
    return;
  }
  if (simd::runs(simd::Level::kAvx2)) {
    internal::avx2_scale(w, n_words, n_inv.raw());
    return;
  }
#endif
  for (F& e : x) e = e * n_inv;
}

// out[k] = in[k] * factor^k. The powers run in kPowerChains independent chains, each stepping
// by factor^kPowerChains, so that the products overlap instead of waiting for each other.
template <typename F>
void portable_scale_by_powers_impl(std::span<const F> in, BFieldElement factor, std::span<F> out) {
  constexpr std::size_t kPowerChains = 8;
  std::array<BFieldElement, kPowerChains> power;
  power[0] = BFieldElement::one();
  for (std::size_t i = 1; i < kPowerChains; ++i) power[i] = power[i - 1] * factor;
  const BFieldElement step = power[kPowerChains - 1] * factor;
  const std::size_t n = out.size();
  std::size_t k = 0;
  for (; k + kPowerChains <= n; k += kPowerChains) {
    for (std::size_t i = 0; i < kPowerChains; ++i) {
      out[k + i] = in[k + i] * power[i];
      power[i] *= step;
    }
  }
  for (std::size_t i = 0; k < n; ++k, ++i) out[k] = in[k] * power[i];
}

template <typename F>
void scale_by_powers_impl(std::span<const F> in, BFieldElement factor, std::span<F> out) {
  LUMERA_CHECK(in.size() == out.size(), "scaling needs as many outputs as inputs");
#if defined(__x86_64__)
  constexpr bool kBase = std::is_same_v<F, BFieldElement>;
  const auto* const from = reinterpret_cast<const uint64_t*>(in.data());
  auto* const to = reinterpret_cast<uint64_t*>(out.data());
  if (simd::runs(simd::Level::kAvx512)) {
    (kBase ? internal::avx512_scale_by_powers : internal::avx512_scale_by_powers_extension)(
        from, to, in.size(), factor.raw());
    return;
  }
  if (simd::runs(simd::Level::kAvx2)) {
    (kBase ? internal::avx2_scale_by_powers : internal::avx2_scale_by_powers_extension)(
        from, to, in.size(), factor.raw());
    return;
  }
#endif
  portable_scale_by_powers_impl(in, factor, out);
}

}  // namespace

namespace internal {

int ntt_slot(std::size_t n) { return n == 0 ? 0 : std::bit_width(n) - 1; }

const TwiddleTable& forward_twiddles(std::size_t n) {
  return forward_cache().get(ntt_slot(n),
                             [n] { return twiddle_factors(static_cast<uint32_t>(n), root_of(n)); });
}

const TwiddleTable& inverse_twiddles(std::size_t n) {
  return inverse_cache().get(
      ntt_slot(n), [n] { return twiddle_factors(static_cast<uint32_t>(n), root_of(n).inverse()); });
}

const std::vector<uint32_t>& cached_swap_indices(std::size_t n) {
  return swap_cache().get(ntt_slot(n), [n] { return swap_indices(n); });
}

template <typename F>
void plain_ntt(std::span<F> x, const TwiddleTable& twiddles) {
  const std::vector<uint32_t> swaps = swap_indices(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (swaps[i] != 0) std::swap(x[i], x[swaps[i]]);
  }
  std::size_t m = 1;
  for (const std::vector<BFieldElement>& t : twiddles) {
    for (std::size_t s = 0; s < x.size(); s += 2 * m) {
      for (std::size_t j = 0; j < m; ++j) {
        const F u = x[s + j];
        const F v = t[j] * x[s + m + j];
        x[s + j] = u + v;
        x[s + m + j] = u - v;
      }
    }
    m *= 2;
  }
}

void portable_ntt_unchecked(std::span<BFieldElement> x, const TwiddleTable& twiddles) {
  ntt_unchecked_impl(x, twiddles, false);
}
void portable_ntt_unchecked(std::span<XFieldElement> x, const TwiddleTable& twiddles) {
  ntt_unchecked_impl(x, twiddles, false);
}

void portable_scale_by_powers(std::span<const BFieldElement> in, BFieldElement factor,
                              std::span<BFieldElement> out) {
  portable_scale_by_powers_impl(in, factor, out);
}
void portable_scale_by_powers(std::span<const XFieldElement> in, BFieldElement factor,
                              std::span<XFieldElement> out) {
  portable_scale_by_powers_impl(in, factor, out);
}

void plain_ntt_unchecked(std::span<BFieldElement> x, const TwiddleTable& twiddles) {
  plain_ntt(x, twiddles);
}
void plain_ntt_unchecked(std::span<XFieldElement> x, const TwiddleTable& twiddles) {
  plain_ntt(x, twiddles);
}

}  // namespace internal

std::vector<uint32_t> swap_indices(std::size_t n) {
  if (n > UINT32_MAX) panic("slice should be no longer than u32::MAX");
  const int k = internal::ntt_slot(n);
  std::vector<uint32_t> table(n);
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t rev = reverse_bits(static_cast<uint32_t>(i), k);
    table[i] = i < rev ? rev : 0;
  }
  return table;
}

TwiddleTable twiddle_factors(uint32_t n, BFieldElement root) {
  const int k = internal::ntt_slot(n);
  TwiddleTable table(static_cast<std::size_t>(k));
  for (int f = 0; f < k; ++f) {
    const BFieldElement w = root.mod_pow_u64(n >> (f + 1));
    std::vector<BFieldElement>& stage = table[f];
    stage.resize(std::size_t{1} << f);
    stage[0] = BFieldElement::one();
    for (std::size_t j = 1; j < stage.size(); ++j) stage[j] = stage[j - 1] * w;
  }
  return table;
}

void ntt(std::span<BFieldElement> x) { ntt_impl(x); }
void ntt(std::span<XFieldElement> x) { ntt_impl(x); }
void intt(std::span<BFieldElement> x) { intt_impl(x); }
void intt(std::span<XFieldElement> x) { intt_impl(x); }
void scale_by_powers(std::span<const BFieldElement> in, BFieldElement factor,
                     std::span<BFieldElement> out) {
  scale_by_powers_impl(in, factor, out);
}
void scale_by_powers(std::span<const XFieldElement> in, BFieldElement factor,
                     std::span<XFieldElement> out) {
  scale_by_powers_impl(in, factor, out);
}
void ntt_unchecked(std::span<BFieldElement> x, const TwiddleTable& twiddles) {
  ntt_unchecked_impl(x, twiddles, true);
}
void ntt_unchecked(std::span<XFieldElement> x, const TwiddleTable& twiddles) {
  ntt_unchecked_impl(x, twiddles, true);
}

}  // namespace lumera::math
