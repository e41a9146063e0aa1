// The low-degree extension kernels on the pool: domain evaluation of one polynomial (one and
// four chunks), the zerofier product, the cached extension of a main table, and its row
// digests read from the extension and computed just in time on the FRI domain's cosets. Tables of
// random columns with 98 trace randomizers, FRI domains of 8 times the trace height at offset 7.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "orvik_air/table/master_table_layout.h"
#include "orvik_vm/lde/lde.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using lumera::math::XFieldElement;
using orvik_vm::arithmetic_domain::ArithmeticDomain;
namespace lde = orvik_vm::lde;

// The branch is chosen at compile time and the other one discarded, so each instantiation compiles
// only the return that matches its field.
template <typename FF>
FF sample(std::mt19937_64& rng) {
  if constexpr (std::is_same_v<FF, BFieldElement>) {
    return lumera::math::sample_bfield_element(rng);
  } else {
    return lumera::math::sample_xfield_element(rng);
  }
}

// The degree is at most n_coefficients - 1. The coefficients are drawn in order from the caller's
// generator, so the seed and the order of calls fix the polynomial.
template <typename FF>
Polynomial<FF> random_polynomial(std::size_t n_coefficients, std::mt19937_64& rng) {
  std::vector<FF> c(n_coefficients);
  for (FF& e : c) e = sample<FF>(rng);
  return Polynomial<FF>(std::move(c));
}

// Polynomials of degree below `chunks` times the domain length.
template <typename FF>
void BM_DomainEvaluate(benchmark::State& state) {
  const auto length = static_cast<uint64_t>(state.range(0));
  const auto chunks = static_cast<std::size_t>(state.range(1));
  const ArithmeticDomain domain =
      ArithmeticDomain::from_length(length)->at_offset(BFieldElement(7));
  std::mt19937_64 rng(203);
  // With length 2^14 and four chunks this is 2^16 coefficients, evaluated on only 2^14 points.
  const Polynomial<FF> p = random_polynomial<FF>(chunks * length, rng);
  for (auto _ : state) benchmark::DoNotOptimize(domain.evaluate(p).data());
  // Items are domain points, not coefficients, so the one-chunk and four-chunk rates count the
  // same output.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * length));
}
BENCHMARK(BM_DomainEvaluate<BFieldElement>)
    ->ArgsProduct({{1 << 14, 1 << 18}, {1, 4}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DomainEvaluate<XFieldElement>)
    ->ArgsProduct({{1 << 14, 1 << 18}, {1, 4}})
    ->Unit(benchmark::kMicrosecond);

void BM_MulZerofierWith(benchmark::State& state) {
  const auto length = static_cast<uint64_t>(state.range(0));
  const ArithmeticDomain trace = *ArithmeticDomain::from_length(length);
  std::mt19937_64 rng(204);
  // The zerofier of 2^16 points has degree 65536, so the product with 98 coefficients has degree
  // at most 65536 + 97 = 65633.
  const Polynomial<XFieldElement> randomizer = random_polynomial<XFieldElement>(98, rng);
  for (auto _ : state) {
    benchmark::DoNotOptimize(trace.mul_zerofier_with(randomizer).coefficients().data());
  }
}
BENCHMARK(BM_MulZerofierWith)->Arg(1 << 16)->Unit(benchmark::kMicrosecond);

// A main table of `height` random rows as the extension sees it.
class MainTable {
 public:
  // The result of from_length is dereferenced without a test, so `height` must be a length it
  // accepts; the benchmarks pass powers of two.
  explicit MainTable(std::size_t height) : trace_(*ArithmeticDomain::from_length(height)) {
    std::mt19937_64 rng(121);
    for (std::size_t c = 0; c < orvik_air::table::kNumMainColumns; ++c) {
      std::vector<BFieldElement> column(height);
      for (BFieldElement& e : column) e = sample<BFieldElement>(rng);
      columns_.push_back(std::move(column));
      // Columns and randomizers alternate on one generator, so reordering these draws changes the
      // values of the whole table. With the fixed seed, tables of equal height are identical
      // across the benchmarks.
      randomizers_.push_back(random_polynomial<BFieldElement>(98, rng));
    }
  }
  // The callback captures `this`, so the result must not outlive the table. It interpolates a
  // column when called, which puts that work in the time of whoever calls it.
  [[nodiscard]] lde::ColumnInterpolants<BFieldElement> interpolants() const {
    return {columns_.size(),
            [this](std::size_t c) {
              // The zerofier vanishes on the trace domain, so adding its multiple leaves the
              // column's values there unchanged while altering the polynomial elsewhere. At height
              // 1024 the interpolant has degree below 1024 and the sum at most 1024 + 97 = 1121.
              return Polynomial<BFieldElement>::fast_coset_interpolate(trace_.offset, columns_[c]) +
                     trace_.mul_zerofier_with(randomizers_[c]);
            },
            {},
            0};
  }
  // The columns as a column-major trace table, and their randomizers.
  [[nodiscard]] orvik_vm::matrix_helper::Matrix<BFieldElement> column_major() const {
    auto m = orvik_vm::matrix_helper::Matrix<BFieldElement>::par_zeros(
        trace_.length, columns_.size(), orvik_vm::matrix_helper::Order::kColumnMajor);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      // Rows run in the inner loop because the matrix is column-major, so the writes go through
      // memory in order.
      for (std::size_t r = 0; r < trace_.length; ++r) m(r, c) = columns_[c][r];
    }
    return m;
  }
  [[nodiscard]] const std::vector<Polynomial<BFieldElement>>& randomizers() const {
    return randomizers_;
  }
  [[nodiscard]] ArithmeticDomain fri_domain() const {
    return ArithmeticDomain::from_length(8 * trace_.length)->at_offset(BFieldElement(7));
  }

 private:
  ArithmeticDomain trace_;
  std::vector<std::vector<BFieldElement>> columns_;
  std::vector<Polynomial<BFieldElement>> randomizers_;
};

void BM_CacheMainExtension(benchmark::State& state) {
  const MainTable table(static_cast<std::size_t>(state.range(0)));
  const ArithmeticDomain fri = table.fri_domain();
  for (auto _ : state) {
    // The interpolants are made afresh in each iteration, so interpolating the columns is timed
    // along with extending them.
    auto extension =
        lde::cache_extension(table.interpolants(), fri, orvik_vm::config::LdeTraceCaching::kCache);
    benchmark::DoNotOptimize(extension->storage().data());
  }
  // Items are rows of the FRI domain, not of the trace: height 2^10 counts 8192 an iteration.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fri.length));
}
BENCHMARK(BM_CacheMainExtension)->Arg(1 << 10)->Arg(1 << 12)->Unit(benchmark::kMillisecond);

void BM_CachedMainRowDigests(benchmark::State& state) {
  const MainTable table(static_cast<std::size_t>(state.range(0)));
  const ArithmeticDomain fri = table.fri_domain();
  // Built once before the loop, so only reading the rows and hashing them is timed.
  // BM_JustInTimeMainRowDigests has the extension work inside its loop, which matters when
  // comparing the two.
  const auto extension =
      lde::cache_extension(table.interpolants(), fri, orvik_vm::config::LdeTraceCaching::kCache);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        lde::cached_row_digests<BFieldElement>(extension->view(), fri.length).data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fri.length));
}
BENCHMARK(BM_CachedMainRowDigests)->Arg(1 << 10)->Arg(1 << 12)->Unit(benchmark::kMillisecond);

// Just in time as the prover hashes: the FRI domain's cosets in the table's own columns.
void BM_JustInTimeMainRowDigests(benchmark::State& state) {
  const MainTable table(static_cast<std::size_t>(state.range(0)));
  const ArithmeticDomain fri = table.fri_domain();
  // A matrix of its own, not const, because the digests are computed in the columns passed in; the
  // MainTable keeps its values. The copy is made outside the timed loop.
  auto columns = table.column_major();
  // One digest for each FRI row, allocated once and overwritten in every iteration.
  std::vector<lde::Digest> digests(fri.length);
  for (auto _ : state) {
    lde::coset_row_digests<BFieldElement>(columns.view(), table.randomizers(), fri, digests);
    benchmark::DoNotOptimize(digests.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fri.length));
}
BENCHMARK(BM_JustInTimeMainRowDigests)->Arg(1 << 10)->Arg(1 << 12)->Unit(benchmark::kMillisecond);

}  // namespace
