#include "lumera/math/ntt.h"

#include <array>
#include <atomic>
#include <bit>
#include <mutex>

#include "lumera/math/internal/ntt_cache.h"
#include "lumera/panic.h"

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

template <typename F>
void bit_reverse(std::span<F> x) {
  const std::size_t n = x.size();
  if (n <= 1) return;
  const std::vector<uint32_t>& swaps = internal::cached_swap_indices(n);
  LUMERA_CHECK(swaps.size() == n, "swap table does not fit the slice length");
  F* const data = x.data();
  const uint32_t* const partner = swaps.data();
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t j = partner[i];
    if (j != 0) std::swap(data[i], data[j]);
  }
}

template <typename F>
void ntt_unchecked_impl(std::span<F> x, const TwiddleTable& twiddles) {
  const std::size_t n = x.size();
  const int n_stages = static_cast<int>(twiddles.size());
  bool fits = n_stages == 0 || (n != 0 && n_stages <= std::countr_zero(n) &&
                                std::has_single_bit(n));
  for (int f = 0; fits && f < n_stages; ++f) fits = twiddles[f].size() >= (std::size_t{1} << f);
  LUMERA_CHECK(fits, "twiddle table does not fit the slice length");

  bit_reverse(x);
  if (n_stages == 0 || n == 0) return;

  F* const data = x.data();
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
void ntt_impl(std::span<F> x) {
  check_length(x.size());
  ntt_unchecked_impl(x, internal::forward_twiddles(x.size()));
}

template <typename F>
void intt_impl(std::span<F> x) {
  check_length(x.size());
  const std::size_t n = x.size();
  ntt_unchecked_impl(x, internal::inverse_twiddles(n));
  if (n <= 1) return;
  const BFieldElement n_inv = BFieldElement(n).inverse_or_zero();
  for (F& e : x) e = e * n_inv;
}

}  // namespace

namespace internal {

int ntt_slot(std::size_t n) { return n == 0 ? 0 : std::bit_width(n) - 1; }

const TwiddleTable& forward_twiddles(std::size_t n) {
  return forward_cache().get(ntt_slot(n), [n] {
    return twiddle_factors(static_cast<uint32_t>(n), root_of(n));
  });
}

const TwiddleTable& inverse_twiddles(std::size_t n) {
  return inverse_cache().get(ntt_slot(n), [n] {
    return twiddle_factors(static_cast<uint32_t>(n), root_of(n).inverse());
  });
}

const std::vector<uint32_t>& cached_swap_indices(std::size_t n) {
  return swap_cache().get(ntt_slot(n), [n] { return swap_indices(n); });
}

}  // namespace internal

std::vector<uint32_t> swap_indices(std::size_t n) {
  const int k = internal::ntt_slot(n);
  std::vector<uint32_t> table(n);
  for (std::size_t i = 0; i < n; ++i) {
    uint32_t rev = 0;
    if (k > 0) {
      uint32_t v = static_cast<uint32_t>(i);
      // 32-bit bit reversal, then keep the k low bits.
      v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
      v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
      v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
      v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
      v = (v >> 16) | (v << 16);
      rev = v >> (32 - k);
    }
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
void ntt_unchecked(std::span<BFieldElement> x, const TwiddleTable& twiddles) {
  ntt_unchecked_impl(x, twiddles);
}
void ntt_unchecked(std::span<XFieldElement> x, const TwiddleTable& twiddles) {
  ntt_unchecked_impl(x, twiddles);
}

}  // namespace lumera::math
