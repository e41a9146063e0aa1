// The heavy lane operations of the weighted evaluators at each level, over 64 groups of rows
// of random values; "portable" is the scalar operation a row. Items are rows; time_per_group is
// the time of one operation on one level's group of rows (a row for portable).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "bench/lumera/levels.h"
#include "orvik_air/constraints/weighted_sum.h"

#if defined(__x86_64__)
#include "orvik_air/constraints/internal/row_lanes_avx2.h"
#include "orvik_air/constraints/internal/row_lanes_avx512.h"
#endif

namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using lumera::simd::Level;
namespace constraints = orvik_air::constraints;

// Times three operations on groups of rows at each SIMD level from one shared source.
// ROW_LANES_BENCH_KERNELS writes the three kernels into a namespace for each level, where the same
// names stand for that level's own types. kernels_of selects the set for the level asked for, and
// run calls one of them, chosen by a member pointer, over the random values in Data. Each kernel
// folds its results into one returned element, which run hands to DoNotOptimize.
constexpr std::size_t kGroups = 64;
// The widest group that Data has room for; no level may have more lanes than this, or its kernels
// would read past the end of the vectors.
constexpr std::size_t kMaxLanes = 8;
// Terms of one weighted sum, about as many as a transition evaluation adds.
constexpr std::size_t kTerms = 600;

// Column-major values: column k of rows 0 .. kMaxLanes at [k * kMaxLanes].
struct Data {
  // Four base columns for each group: 64 * 8 * 4 = 2048 values. The kernels step from column to
  // column by their own lane count, so a narrower level reads only the front part; the scalar one
  // reads 256 values.
  std::vector<BFieldElement> b = std::vector<BFieldElement>(kGroups * kMaxLanes * 4);
  // Two extension columns for each group, 1024 values in all, of which the scalar kernels read the
  // first 128.
  std::vector<XFieldElement> x = std::vector<XFieldElement>(kGroups * kMaxLanes * 2);
  std::vector<XFieldElement> scalars = std::vector<XFieldElement>(kTerms);

  Data() {
    std::mt19937_64 rng(5);
    for (auto& v : b) v = lumera::math::sample_bfield_element(rng);
    for (auto& v : x) v = lumera::math::sample_xfield_element(rng);
    for (auto& v : scalars) v = lumera::math::sample_xfield_element(rng);
  }
};

// The operations, each over every group, for one level (or a row at a time for the scalar
// operations): extension products of two row values, linear combinations of four terms (three
// base values by challenges, one by a row value), and the weighted sum of kTerms values, every
// third an extension value. Each returns something of the results so that none is dropped.
#define ROW_LANES_BENCH_KERNELS(ns, target, lanes, AuxRowsOf, MainRowsOf, Sum, Out)         \
  namespace ns##_bench {                                                                    \
    using namespace ns;                                                                     \
    target XFieldElement extension_products(const Data& d) {                                \
      const AuxRowsOf x(d.x.data(), 2 * kGroups, lanes);                                    \
      auto acc = x[0];                                                                      \
      for (std::size_t g = 0; g < kGroups; ++g)                                             \
        acc = acc + extension_product(x[2 * g], x[2 * g + 1]);                              \
      return Out(acc);                                                                      \
    }                                                                                       \
    target XFieldElement linear_combinations(const Data& d) {                               \
      const MainRowsOf b(d.b.data(), 4 * kGroups, lanes);                                   \
      const AuxRowsOf x(d.x.data(), 2 * kGroups, lanes);                                    \
      const XFieldElement* s = d.scalars.data();                                            \
      auto acc = x[0];                                                                      \
      for (std::size_t g = 0; g < kGroups; ++g) {                                           \
        acc = acc + linear_combination(                                                     \
                        {{b[4 * g], s[0]}, {b[4 * g + 1], s[1]}, {b[4 * g + 2], x[2 * g]}}, \
                        {{b[4 * g + 3], s[2]}}, BFieldElement(7));                          \
      }                                                                                     \
      return Out(acc);                                                                      \
    }                                                                                       \
    target XFieldElement weighted_sum(const Data& d) {                                      \
      const MainRowsOf b(d.b.data(), 4 * kGroups, lanes);                                   \
      const AuxRowsOf x(d.x.data(), 2 * kGroups, lanes);                                    \
      Sum sum;                                                                              \
      for (std::size_t k = 0; k < kTerms; ++k) {                                            \
        if (k % 3 == 0) {                                                                   \
          sum.add(d.scalars[k], x[k % (2 * kGroups)]);                                      \
        } else {                                                                            \
          sum.add(d.scalars[k], b[k % (4 * kGroups)]);                                      \
        }                                                                                   \
      }                                                                                     \
      return Out(sum.value());                                                              \
    }                                                                                       \
  }

// The scalar operations on rows of one: "lanes" of one element.
namespace scalar {
using constraints::extension_product;
using constraints::linear_combination;
// Offers the constructor and the indexing that the macro's kernels use, so that the same body
// compiles for single elements. The column count, the second argument, is accepted only to fit
// that call. The view keeps a bare pointer, so the values must outlive it.
struct MainRowsOne {
  MainRowsOne(const BFieldElement* first, std::size_t, std::size_t stride)
      : first_(first), stride_(stride) {}
  BFieldElement operator[](std::size_t j) const { return first_[j * stride_]; }
  const BFieldElement* first_;
  std::size_t stride_;
};
struct AuxRowsOne {
  AuxRowsOne(const XFieldElement* first, std::size_t, std::size_t stride)
      : first_(first), stride_(stride) {}
  // Returns a reference into the caller's values. The accumulator in the kernels is still a copy,
  // because plain auto drops the reference.
  const XFieldElement& operator[](std::size_t j) const { return first_[j * stride_]; }
  const XFieldElement* first_;
  std::size_t stride_;
};
// A scalar result is already one element, so there is no row to pick out.
inline XFieldElement first_of(const XFieldElement& x) { return x; }
}  // namespace scalar
// The target argument is left empty, as scalar code needs no function attribute. The kernels end
// up in scalar_bench, which finds the names above through its using-directive.
ROW_LANES_BENCH_KERNELS(scalar, , 1, AuxRowsOne, MainRowsOne, constraints::WeightedSum, first_of)

#if defined(__x86_64__)
namespace avx2 {
using namespace constraints::internal::lanes_avx2;
// Stores every lane and returns row 0. One row is enough to keep the work alive, since a vector
// operation computes its lanes together.
ORVIK_LANES_AVX2_FN inline XFieldElement first_of(const X& x) {
  XFieldElement rows[kLanes];
  store(x, rows);
  return rows[0];
}
}  // namespace avx2
// The names passed here resolve inside avx2_bench: its using-directive reaches avx2, which in turn
// reaches lanes_avx2. kLanes is therefore this level's own constant.
ROW_LANES_BENCH_KERNELS(avx2, ORVIK_LANES_AVX2_FN, kLanes, AuxRows, MainRows, WeightedSum, first_of)

namespace avx512 {
using namespace constraints::internal::lanes_avx512;
// Reads like the avx2 function but needs a namespace of its own, since X, kLanes and store here
// are those of lanes_avx512.
ORVIK_LANES_AVX512_FN inline XFieldElement first_of(const X& x) {
  XFieldElement rows[kLanes];
  store(x, rows);
  return rows[0];
}
}  // namespace avx512
ROW_LANES_BENCH_KERNELS(avx512, ORVIK_LANES_AVX512_FN, kLanes, AuxRows, MainRows, WeightedSum,
                        first_of)
#endif

using Kernel = XFieldElement (*)(const Data&);

// The kernels of one level behind a common signature, so that run can treat the levels alike.
// lanes is the number of rows in a group and serves only to count items.
struct Kernels {
  std::size_t lanes;
  Kernel extension_products, linear_combinations, weighted_sum;
};

// Fills k and returns true, or leaves k alone, marks the benchmark as skipped and returns false.
// It fails if the CPU does not run the level or if the build has no kernels for it.
bool kernels_of(benchmark::State& state, Level level, Kernels& k) {
  if (!lumera::bench::cpu_runs(state, level)) return false;
  switch (level) {
    case Level::kPortable:
      k = {1, scalar_bench::extension_products, scalar_bench::linear_combinations,
           scalar_bench::weighted_sum};
      return true;
#if defined(__x86_64__)
    case Level::kAvx2:
      k = {constraints::internal::lanes_avx2::kLanes, avx2_bench::extension_products,
           avx2_bench::linear_combinations, avx2_bench::weighted_sum};
      return true;
    case Level::kAvx512:
      k = {constraints::internal::lanes_avx512::kLanes, avx512_bench::extension_products,
           avx512_bench::linear_combinations, avx512_bench::weighted_sum};
      return true;
#endif
    // On a build for another architecture the two SIMD cases are compiled out, so those levels
    // would come here and be reported as skipped below.
    default: break;
  }
  state.SkipWithError("no lanes of this level");
  return false;
}

void run(benchmark::State& state, Level level, Kernel Kernels::*which, std::size_t calls) {
  Kernels k;
  // k has no initial values, so it must not be read unless kernels_of returned true.
  if (!kernels_of(state, level, k)) return;
  // Made after the check, so that a skipped level does not spend time on filling it.
  const Data d;
  // The inner parentheses are needed because a call binds more tightly than the .* operator.
  for (auto _ : state) benchmark::DoNotOptimize((k.*which)(d));
  // calls is the number of operations in one kernel call. 1000 iterations with 64 calls make 64000
  // groups, which at 8 lanes count as 512000 rows.
  const auto groups = static_cast<double>(state.iterations()) * static_cast<double>(calls);
  state.SetItemsProcessed(static_cast<int64_t>(groups) * static_cast<int64_t>(k.lanes));
  // kIsRate divides the groups by the elapsed time and kInvert turns the result over, which gives
  // the time for one group.
  state.counters["time_per_group"] =
      benchmark::Counter(groups, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LanesExtensionProduct(benchmark::State& state, Level level) {
  // Each product is also added to an accumulator, so the time per group includes one lane
  // addition.
  run(state, level, &Kernels::extension_products, kGroups);
}
BENCHMARK_LEVELS(BM_LanesExtensionProduct);

void BM_LanesLinearCombination(benchmark::State& state, Level level) {
  run(state, level, &Kernels::linear_combinations, kGroups);
}
BENCHMARK_LEVELS(BM_LanesLinearCombination);

// Per added term.
void BM_LanesWeightedSumAdd(benchmark::State& state, Level level) {
  // A group here is one added term. The closing value() runs once for each 600 terms, so its cost
  // is spread over them; 200 of the terms are extension values and 400 are base values.
  run(state, level, &Kernels::weighted_sum, kTerms);
}
BENCHMARK_LEVELS(BM_LanesWeightedSumAdd);

}  // namespace
