/*
 * Checks the transforms against several references: hand-worked values, the defining sum up to
 * length 2^9, and a plain loop transform up to 2^18. The fast code picks its path by length, stage
 * count and vector level, so the comparison tests rerun one input under each level that
 * simd::cpu_levels() lists and expect equal elements. Random inputs come from fixed seeds, so a
 * failing case can be repeated. Further tests cover refused lengths and tables, the cache slot
 * that lengths 0 and 1 share, and threads transforming at the same time.
 */
#include "lumera/math/ntt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "lumera/math/internal/ntt_cache.h"
#include "lumera/panic.h"
#include "lumera/simd/simd.h"

namespace lumera::math {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;
constexpr uint64_t kP = BFieldElement::kP;
// Passed to ThrowsMessage as a plain string, so the whole message must be equal, not just a part
// of it.
constexpr char kNotPowerOfTwo[] = "assertion failed: slice_len == 0 || slice_len.is_power_of_two()";

std::vector<BFieldElement> bfes(std::initializer_list<uint64_t> values) {
  std::vector<BFieldElement> out;
  for (uint64_t v : values) out.emplace_back(v);
  return out;
}

template <typename F>
std::vector<F> random_list(std::size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<F> out(n);
  for (F& e : out) {
    // The two samplers return different types; `if constexpr` drops the branch that would not fit
    // F.
    if constexpr (std::is_same_v<F, BFieldElement>) {
      e = sample_bfield_element(rng);
    } else {
      e = sample_xfield_element(rng);
    }
  }
  return out;
}

// The transform by its definition: y[j] = sum_i x[i] * root^(i*j).
template <typename F>
std::vector<F> naive_dft(const std::vector<F>& x, BFieldElement root) {
  // Takes n^2 products, so it suits short lists only. It shares no table, bit reversal or
  // butterfly with the code under test, which makes it an independent reference.
  const std::size_t n = x.size();
  std::vector<F> y(n);
  BFieldElement wj = BFieldElement::one();  // root^j
  for (std::size_t j = 0; j < n; ++j) {
    F acc{};
    BFieldElement wij = BFieldElement::one();  // root^(i*j)
    for (std::size_t i = 0; i < n; ++i) {
      acc += x[i] * wij;
      // Stepping by root^j avoids a power per term: in row j = 2 the factors run 1, root^2,
      // root^4, root^6.
      wij *= wj;
    }
    y[j] = acc;
    wj *= root;
  }
  return y;
}

TEST(Ntt, KnownValues) {
  const BFieldElement a(17), b(kP - 5);
  std::vector<BFieldElement> two = {a, b};
  ntt(std::span(two));
  // At length 2 the root is -1, so the outputs are the sum and the difference. Here 17 + (p - 5)
  // wraps to 12, and 17 - (p - 5) is 22.
  EXPECT_EQ(two, (std::vector<BFieldElement>{a + b, a - b}));
  intt(std::span(two));
  EXPECT_EQ(two, (std::vector<BFieldElement>{a, b}));

  struct Case {
    std::vector<BFieldElement> in, out;
  };
  const uint64_t w = 1ull << 48;  // root(4)
  // A one in slot 0 gives the same value everywhere. A one in slot 1 reads out the powers of w: 1,
  // w, w^2 = -1, w^3 = -w, which also pins the direction of the transform, since the inverse root
  // would swap the second and fourth outputs.
  const Case kCases[] = {
      {bfes({1, 0, 0, 0}), bfes({1, 1, 1, 1})},
      {bfes({0, 1, 0, 0}), bfes({1, w, kP - 1, kP - w})},
  };
  for (const Case& c : kCases) {
    std::vector<BFieldElement> x = c.in;
    ntt(std::span(x));
    EXPECT_EQ(x, c.out);
    intt(std::span(x));
    EXPECT_EQ(x, c.in);
  }
}

TEST(Ntt, Tables) {
  // Index 1 (001) pairs with 4 (100) and 3 (011) with 6 (110). Each pair is listed only at its
  // smaller index, or the swap would be undone later; 0, 2, 5 and 7 read the same both ways and
  // stay 0.
  EXPECT_EQ(swap_indices(8), (std::vector<uint32_t>{0, 4, 0, 6, 0, 0, 0, 0}));
  EXPECT_EQ(swap_indices(4), (std::vector<uint32_t>{0, 2, 0, 0}));
  EXPECT_EQ(swap_indices(1), (std::vector<uint32_t>{0}));
  EXPECT_TRUE(swap_indices(0).empty());
  // The length check comes before the table is allocated, so this call does not ask for 2^33
  // entries.
  EXPECT_THAT([] { (void)swap_indices(std::size_t{1} << 33); },
              ThrowsMessage<Panic>("slice should be no longer than u32::MAX"));

  const BFieldElement w = *primitive_root_of_unity(4);
  // Stage 0 holds just w_0^0 = 1. Stage 1 steps by w^(4 >> 2) = w, giving 1 and w.
  EXPECT_EQ(twiddle_factors(4, w),
            (TwiddleTable{{BFieldElement::one()}, {BFieldElement::one(), w}}));
  // Lengths 1 and 0 both have zero stages, so the root is not used at all.
  EXPECT_TRUE(twiddle_factors(1, BFieldElement::one()).empty());
  EXPECT_TRUE(twiddle_factors(0, BFieldElement::one()).empty());
  // Every stage list of the inverse table is the conjugate of the forward one.
  const TwiddleTable fwd = internal::forward_twiddles(64);
  const TwiddleTable inv = internal::inverse_twiddles(64);
  // 64 = 2^6 gives six stages, and stage f has 2^f factors.
  ASSERT_EQ(fwd.size(), 6u);
  for (std::size_t f = 0; f < fwd.size(); ++f) {
    ASSERT_EQ(fwd[f].size(), std::size_t{1} << f);
    for (std::size_t j = 0; j < fwd[f].size(); ++j) {
      // The inverse table is built from the inverse root, so factors at the same position are
      // reciprocals.
      EXPECT_EQ(fwd[f][j] * inv[f][j], BFieldElement::one());
    }
  }
}

TEST(Ntt, MatchesDefinitionInBothFields) {
  // Stops at 2^9 because the reference is quadratic. All these lengths are below 2^12, so they
  // permute through the cached swap table and not tile by tile.
  for (int k = 0; k <= 9; ++k) {
    SCOPED_TRACE(testing::Message() << "n=2^" << k);
    const std::size_t n = std::size_t{1} << k;
    const BFieldElement root = *primitive_root_of_unity(n);

    std::vector<BFieldElement> b = random_list<BFieldElement>(n, 100 + k);
    const std::vector<BFieldElement> b_expected = naive_dft(b, root);
    ntt(std::span(b));
    EXPECT_EQ(b, b_expected);

    std::vector<XFieldElement> x = random_list<XFieldElement>(n, 200 + k);
    const std::vector<XFieldElement> x_expected = naive_dft(x, root);
    ntt(std::span(x));
    EXPECT_EQ(x, x_expected);
    intt(std::span(x));
    // The inverse by its definition: n^-1 times the transform with the inverse root.
    std::vector<XFieldElement> back = naive_dft(x_expected, root.inverse());
    // The reference applies n^-1 itself, as naive_dft does not scale while intt does.
    for (XFieldElement& e : back) e *= BFieldElement(n).inverse();
    EXPECT_EQ(x, back);
  }
}

TEST(Ntt, ExtensionListTransformsEachCoefficientPosition) {
  // 2^12 is the shortest length with tiled bit reversal. The tiles have side 32 for base elements
  // and 16 for extension elements, so the two sides of this comparison also permute along
  // different routes.
  const std::size_t n = 1 << 12;
  std::vector<XFieldElement> x = random_list<XFieldElement>(n, 7);
  std::vector<BFieldElement> columns[3];
  for (int c = 0; c < 3; ++c) {
    for (const XFieldElement& e : x) columns[c].push_back(e.coefficients[c]);
    ntt(std::span(columns[c]));
  }
  ntt(std::span(x));
  for (std::size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) ASSERT_EQ(x[i].coefficients[c], columns[c][i]) << i;
  }
}

// Compares three implementations on one table: the plain loops, the portable butterflies and
// whatever ntt_unchecked picks at each level. Lengths up to 2^18 pass the cache blocks of 2^15
// base and 2^13 extension elements, so both the blockwise stages and the wide sweeps run.
template <typename F>
void check_against_plain_transform() {
  std::mt19937_64 rng(77);
  for (int k = 1; k <= 18; ++k) {
    SCOPED_TRACE(testing::Message() << "n=2^" << k);
    const std::size_t n = std::size_t{1} << k;
    const std::vector<F> x = random_list<F>(n, 300 + k);
    // The cached tables, a table of arbitrary factors, and a table with fewer stages.
    TwiddleTable arbitrary(k);
    for (int f = 0; f < k; ++f) {
      // Random factors are not powers of a root, so a kernel that assumes such structure, or a
      // first factor of one, would differ here.
      for (int j = 0; j < (1 << f); ++j) arbitrary[f].push_back(sample_bfield_element(rng));
    }
    TwiddleTable fewer = arbitrary;
    // Keeps k / 2 + 1 stages: 10 of 18 at k = 18. For k = 1 and 2 nothing is cut. Tables with
    // fewer than three stages go to the portable butterflies even on long lists.
    fewer.resize(static_cast<std::size_t>(k / 2 + 1));
    const TwiddleTable* const tables[] = {&internal::forward_twiddles(n),
                                          &internal::inverse_twiddles(n), &arbitrary, &fewer};
    for (const TwiddleTable* table : tables) {
      std::vector<F> portable = x, plain = x;
      // This entry point bars the vector butterflies and nothing more; the tiled bit reversal of
      // base elements still asks simd::runs for its write-back.
      internal::portable_ntt_unchecked(std::span(portable), *table);
      internal::plain_ntt_unchecked(std::span(plain), *table);
      ASSERT_EQ(portable, plain) << table->size() << " stages";
      for (const simd::Level level : simd::cpu_levels()) {
        const simd::ScopedLevel scope(level);
        std::vector<F> fast = x;
        ntt_unchecked(std::span(fast), *table);
        ASSERT_EQ(fast, plain) << table->size() << " stages at " << simd::name(level);
      }
    }
  }
}

TEST(Ntt, FastKernelsMatchThePlainTransformBitForBit) {
  check_against_plain_transform<BFieldElement>();
  check_against_plain_transform<XFieldElement>();
}

// Words at the edges of the field, on tables of ones and of p - 1: sums that land on p or
// above it without wrapping, products of such words, and every carry and borrow, all of
// which must come out as the plain transform's canonical words.
TEST(Ntt, FastKernelsMatchThePlainTransformOnEdgeWords) {
  const uint64_t kEdges[] = {
      kP - 1, 1,      0, kP - 2, 2, (1ull << 32) - 1, 1ull << 32, 1ull << 63, kP - (1ull << 32),
      kP - 1, kP - 1, 1};
  // Fills every stage with one stored word. from_raw takes that word as it is, so a raw 1 is not
  // the field's one; kMontyOne is.
  const auto filled = [](int k, uint64_t raw) {
    TwiddleTable table(k);
    for (int f = 0; f < k; ++f) table[f].assign(std::size_t{1} << f, BFieldElement::from_raw(raw));
    return table;
  };
  // Length 8 is the first that can reach the AVX2 butterflies and 16 the first for AVX-512. 2^12
  // starts the tiled reversal, and 2^14 exceeds the extension field's cache block.
  for (const int k : {3, 4, 5, 6, 9, 12, 14}) {
    SCOPED_TRACE(testing::Message() << "n=2^" << k);
    const std::size_t n = std::size_t{1} << k;
    std::vector<BFieldElement> b(n);
    std::vector<XFieldElement> x(n);
    for (std::size_t i = 0; i < n; ++i) {
      // The list has twelve entries, which does not divide a power of two, so butterfly partners
      // meet in varying combinations.
      b[i] = BFieldElement::from_raw(kEdges[i % std::size(kEdges)]);
      for (int c = 0; c < 3; ++c) {
        // The offsets 0, 5 and 10 take the three coefficients of an element from different places
        // in the list.
        x[i].coefficients[c] = BFieldElement::from_raw(kEdges[(i + 5 * c) % std::size(kEdges)]);
      }
    }
    const TwiddleTable tables[] = {filled(k, BFieldElement::kMontyOne), filled(k, kP - 1),
                                   filled(k, 1), internal::forward_twiddles(n)};
    for (const TwiddleTable& table : tables) {
      std::vector<BFieldElement> plain_b = b;
      std::vector<XFieldElement> plain_x = x;
      internal::plain_ntt_unchecked(std::span(plain_b), table);
      internal::plain_ntt_unchecked(std::span(plain_x), table);
      for (const simd::Level level : simd::cpu_levels()) {
        const simd::ScopedLevel scope(level);
        std::vector<BFieldElement> fast_b = b;
        std::vector<XFieldElement> fast_x = x;
        ntt_unchecked(std::span(fast_b), table);
        ntt_unchecked(std::span(fast_x), table);
        ASSERT_EQ(fast_b, plain_b) << table[0][0].raw() << " at " << simd::name(level);
        ASSERT_EQ(fast_x, plain_x) << table[0][0].raw() << " at " << simd::name(level);
      }
    }
  }
}

// The public transforms, the inverse's scaling included, give the portable level's words at
// every level, on lengths below, at and above every kernel's block sizes.
template <typename F>
void check_levels_against_portable() {
  // 11 and 12 lie on either side of the switch to tiled reversal; 14 and 16 exceed the cache
  // blocks of the extension and base field.
  for (const int k : {0, 1, 3, 4, 5, 8, 11, 12, 14, 16}) {
    SCOPED_TRACE(testing::Message() << "n=2^" << k);
    const std::vector<F> x = random_list<F>(std::size_t{1} << k, 500 + k);
    // The inverse runs on the raw input and not on the forward result, so errors in the two
    // directions cannot cancel out.
    std::vector<F> forward = x, inverse = x;
    {
      const simd::ScopedLevel scope(simd::Level::kPortable);
      ntt(std::span(forward));
      intt(std::span(inverse));
    }
    for (const simd::Level level : simd::cpu_levels()) {
      const simd::ScopedLevel scope(level);
      std::vector<F> y = x, z = x;
      ntt(std::span(y));
      intt(std::span(z));
      ASSERT_EQ(y, forward) << simd::name(level);
      ASSERT_EQ(z, inverse) << simd::name(level);
    }
  }
}

TEST(Ntt, EveryLevelGivesThePortableWords) {
  check_levels_against_portable<BFieldElement>();
  check_levels_against_portable<XFieldElement>();
}

// Tries both orders, since each direction must undo the other. A round trip alone would miss an
// error that both directions share; the comparisons with the definition and the plain transform
// are there for that.
TEST(Ntt, RoundTripsAtEveryLengthUpTo2To20) {
  for (int k = 0; k <= 20; ++k) {
    SCOPED_TRACE(testing::Message() << "n=2^" << k);
    const std::size_t n = std::size_t{1} << k;
    const std::vector<BFieldElement> b = random_list<BFieldElement>(n, k);
    std::vector<BFieldElement> y = b;
    ntt(std::span(y));
    intt(std::span(y));
    EXPECT_EQ(y, b);
    intt(std::span(y));
    ntt(std::span(y));
    EXPECT_EQ(y, b);

    const std::vector<XFieldElement> x = random_list<XFieldElement>(n, 1000 + k);
    std::vector<XFieldElement> z = x;
    ntt(std::span(z));
    intt(std::span(z));
    EXPECT_EQ(z, x);
    intt(std::span(z));
    ntt(std::span(z));
    EXPECT_EQ(z, x);
  }
}

// Every level gives the words of the powers as written out one by one, in place and into
// another list, on lengths around every kernel's chains (4 x 4 and 4 x 8 words, 2 x 4 and 2 x 8
// elements) and for factors at the edges of the field.
template <typename F>
void check_scale_by_powers() {
  // Factor 0 must keep element 0, because factor^0 is 1, and clear the rest. Factor p - 1 is -1
  // and flips every second sign.
  const BFieldElement kFactors[] = {BFieldElement(0), BFieldElement(1), BFieldElement(kP - 1),
                                    BFieldElement(7), BFieldElement(0xDEAD'BEEF'1234'5678)};
  // Scaling has no power-of-two rule. The portable code works in groups of eight, so 7 runs only
  // the tail loop, 17 is two groups and one left over, and 4099 is 512 groups and three.
  for (const std::size_t n : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 31u, 33u, 47u, 100u, 4099u}) {
    const std::vector<F> x = random_list<F>(n, 900 + n);
    for (const BFieldElement factor : kFactors) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " factor=" << factor.value());
      std::vector<F> expected(n);
      BFieldElement power = BFieldElement::one();
      for (std::size_t k = 0; k < n; ++k, power *= factor) expected[k] = x[k] * power;
      std::vector<F> portable(n);
      internal::portable_scale_by_powers(std::span<const F>(x), factor, std::span(portable));
      ASSERT_EQ(portable, expected);
      for (const simd::Level level : simd::cpu_levels()) {
        const simd::ScopedLevel scope(level);
        std::vector<F> copied(n), in_place = x;
        scale_by_powers(std::span<const F>(x), factor, std::span(copied));
        // Input and output are the same list here, which works only if a kernel reads each element
        // before it overwrites it.
        scale_by_powers(std::span<const F>(in_place), factor, std::span(in_place));
        ASSERT_EQ(copied, expected) << simd::name(level);
        ASSERT_EQ(in_place, expected) << simd::name(level);
      }
    }
  }
}

TEST(Ntt, ScaleByPowersGivesThePowersWordsAtEveryLevel) {
  check_scale_by_powers<BFieldElement>();
  check_scale_by_powers<XFieldElement>();
  std::vector<BFieldElement> two(2);
  EXPECT_THAT(
      [&] {
        // Two inputs but room for one output: the size check must throw before anything is
        // written.
        scale_by_powers(std::span<const BFieldElement>(two), BFieldElement(3),
                        std::span(two).first(1));
      },
      ThrowsMessage<Panic>(HasSubstr("scaling needs as many outputs as inputs")));
}

TEST(Ntt, LengthsZeroAndOneShareASlot) {
  // Slot 0 holds the tables of whichever of the two lengths came first; both stay correct.
  for (int round = 0; round < 2; ++round) {
    // Both lengths have empty twiddle tables, so it does not matter which one filled the slot. Bit
    // reversal and the inverse's scaling return early for n <= 1.
    std::vector<BFieldElement> empty;
    ntt(std::span(empty));
    intt(std::span(empty));
    EXPECT_TRUE(empty.empty());
    std::vector<XFieldElement> one = random_list<XFieldElement>(1, 3);
    const std::vector<XFieldElement> before = one;
    ntt(std::span(one));
    EXPECT_EQ(one, before);
    intt(std::span(one));
    EXPECT_EQ(one, before);
  }
}

TEST(Ntt, RefusesLengthsThatAreNotPowersOfTwo) {
  for (std::size_t n : {3u, 6u, 12u, 1000u}) {
    SCOPED_TRACE(testing::Message() << "n=" << n);
    // Filled with a known value, so the comparison below shows that the length check ran before
    // any swap or butterfly.
    std::vector<BFieldElement> b(n, BFieldElement(5));
    EXPECT_THAT([&] { ntt(std::span(b)); }, ThrowsMessage<Panic>(kNotPowerOfTwo));
    EXPECT_THAT([&] { intt(std::span(b)); }, ThrowsMessage<Panic>(kNotPowerOfTwo));
    EXPECT_EQ(b, std::vector<BFieldElement>(n, BFieldElement(5)));  // untouched
    std::vector<XFieldElement> x(n);
    EXPECT_THAT([&] { ntt(std::span(x)); }, ThrowsMessage<Panic>(kNotPowerOfTwo));
    EXPECT_THAT([&] { intt(std::span(x)); }, ThrowsMessage<Panic>(kNotPowerOfTwo));
  }
}

TEST(Ntt, UncheckedRefusesATableThatDoesNotFit) {
  std::vector<BFieldElement> x(8);
  // Length 16 needs four stages, while a list of 8 has room for only log2(8) = 3.
  const TwiddleTable too_many = twiddle_factors(16, *primitive_root_of_unity(16));
  EXPECT_THAT([&] { ntt_unchecked(std::span(x), too_many); },
              ThrowsMessage<Panic>(HasSubstr("twiddle table does not fit")));
  // Stage 1 needs two factors and has one; without the check a butterfly would read past the end
  // of that list.
  const TwiddleTable short_stage = {{BFieldElement::one()}, {BFieldElement::one()}};
  EXPECT_THAT([&] { ntt_unchecked(std::span(x), short_stage); },
              ThrowsMessage<Panic>(HasSubstr("twiddle table does not fit")));
  // A table with fewer stages runs only those stages: one stage is pairwise sums and
  // differences of the bit-reversed list.
  std::vector<BFieldElement> y = bfes({1, 2, 3, 4});
  ntt_unchecked(std::span(y), TwiddleTable{{BFieldElement::one()}});
  // The single stage gives 1 + 3 = 4, 1 - 3 = -2, 2 + 4 = 6 and 2 - 4 = -2, with -2 stored as p -
  // 2.
  EXPECT_EQ(y, bfes({4, kP - 2, 6, kP - 2}));  // bit reversed: [1, 3, 2, 4]
}

// Many threads make the first use of one length at once: the slot is built once, every
// thread waits for it, and every result is the correct transform.
TEST(NttConcurrency, FirstUseOfALengthFromManyThreads) {
  constexpr int kThreads = 8;
  const std::size_t n = 1 << 14;  // a length no other test of this binary uses
  const std::vector<BFieldElement> input = random_list<BFieldElement>(n, 99);
  std::vector<std::vector<BFieldElement>> results(kThreads, input);
  // Sized before the threads start; each thread writes only its own entry, so neither this list
  // nor the results need a lock.
  std::vector<const TwiddleTable*> tables(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The latch holds every thread until all eight have arrived, so they reach the caches as
      // close together as possible.
      start.arrive_and_wait();
      // Even threads go straight to the forward tables. Odd threads start with the inverse tables
      // and should end with their input again.
      if (t % 2 == 0) {
        ntt(std::span(results[t]));
      } else {
        intt(std::span(results[t]));
        ntt(std::span(results[t]));
      }
      tables[t] = &internal::forward_twiddles(n);
    });
  }
  for (std::thread& th : threads) th.join();

  std::vector<BFieldElement> expected = input;
  ntt(std::span(expected));
  std::vector<BFieldElement> back = expected;
  intt(std::span(back));
  // Ties the expected values to the input by a round trip before the threads' results are compared
  // with them.
  ASSERT_EQ(back, input);
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(testing::Message() << "thread " << t);
    // Equal addresses, not just equal contents: all threads must have been given the same table
    // object.
    EXPECT_EQ(tables[t], tables[0]);
    EXPECT_EQ(results[t], t % 2 == 0 ? expected : input);
  }
}

}  // namespace
}  // namespace lumera::math
