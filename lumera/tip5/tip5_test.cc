#include "lumera/tip5/tip5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "lumera/panic.h"
#include "lumera/simd/simd.h"
#include "lumera/tip5/internal/permutation.h"
#include "lumera/tip5/tip5_constants.h"

namespace lumera::tip5 {
namespace {

using math::BFieldElement;
using math::XFieldElement;
using testing::HasSubstr;
using testing::ThrowsMessage;
constexpr uint64_t kP = BFieldElement::kP;

bool has_avx512() { return simd::cpu_level() >= simd::Level::kAvx512; }

Digest digest_of(std::array<uint64_t, 5> values) {
  Digest d;
  for (int i = 0; i < 5; ++i) d.values[i] = BFieldElement(values[i]);
  return d;
}

// The permutation written as plainly as possible: the oracle of the fast paths.
void reference_round(Tip5::State& s, std::size_t round) {
  for (int i = 0; i < 4; ++i) {
    const uint64_t m = s[i].raw();
    uint64_t out = 0;
    for (int b = 0; b < 8; ++b) {
      const uint8_t byte = static_cast<uint8_t>(m >> (8 * b));
      out |= static_cast<uint64_t>(TIP5_LOOKUP[byte]) << (8 * b);
    }
    s[i] = BFieldElement::from_raw(out);
  }
  for (int i = 4; i < 16; ++i) s[i] = s[i].mod_pow_u64(7);
  Tip5::State mixed{};
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      mixed[i] += BFieldElement(TIP5_MDS_COLUMN[(i - j + 16) % 16]) * s[j];
    }
  }
  for (int k = 0; k < 16; ++k) s[k] = mixed[k] + TIP5_ROUND_CONSTANTS[16 * round + k];
}

Tip5::State reference_permutation(Tip5::State s) {
  for (std::size_t r = 0; r < Tip5::kNumRounds; ++r) reference_round(s, r);
  return s;
}

Tip5::State random_state(std::mt19937_64& rng) {
  Tip5::State s;
  for (auto& x : s) x = math::sample_bfield_element(rng);
  return s;
}

// States that stress the arithmetic: extreme stored words and random ones.
std::vector<Tip5::State> test_states() {
  std::vector<Tip5::State> states;
  const uint64_t kEdgeRaw[] = {0,      1,      0xFFFF'FFFF,          0xFFFF'FFFF'0000'0000,
                               kP - 1, kP - 2, 0x8000'0000'0000'0000};
  for (uint64_t raw : kEdgeRaw) {
    Tip5::State s;
    s.fill(BFieldElement::from_raw(raw));
    states.push_back(s);
    // Extreme sums and differences of the two state halves, in both orders.
    for (std::size_t i = 0; i < 8; ++i) s[i] = BFieldElement();
    states.push_back(s);
    std::rotate(s.begin(), s.begin() + 8, s.end());
    states.push_back(s);
  }
  std::mt19937_64 rng(5);
  for (int i = 0; i < 200; ++i) states.push_back(random_state(rng));
  return states;
}

TEST(Tip5Tables, LookupIsThePublishedPermutation) {
  std::set<uint8_t> seen;
  for (int x = 0; x < 256; ++x) {
    const int cube = (x + 1) * (x + 1) * (x + 1) % 257;
    EXPECT_EQ(TIP5_LOOKUP[x], cube - 1) << "x=" << x;
    seen.insert(TIP5_LOOKUP[x]);
    if (x != 0 && x != 255) {
      EXPECT_NE(TIP5_LOOKUP[x], x) << "x=" << x;
    }
  }
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(TIP5_LOOKUP[0], 0);
  EXPECT_EQ(TIP5_LOOKUP[255], 255);
}

TEST(Tip5Tables, MdsColumnAndRoundConstants) {
  unsigned char sha[SHA256_DIGEST_LENGTH];
  const char kText[] = "Tip5";
  SHA256(reinterpret_cast<const unsigned char*>(kText), 4, sha);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(TIP5_MDS_COLUMN[i], sha[2 * i] | (sha[2 * i + 1] << 8)) << "i=" << i;
  }
  EXPECT_EQ(TIP5_MDS_COLUMN[0], 61402u);
  EXPECT_EQ(TIP5_MDS_COLUMN[1], 1108u);
  EXPECT_EQ(TIP5_ROUND_CONSTANTS[0].value(), 13630775303355457758u);
  EXPECT_EQ(TIP5_ROUND_CONSTANTS[79].value(), 6024642864597845108u);
  for (std::size_t i = 0; i < 80; ++i) {
    EXPECT_EQ(TIP5_ROUND_CONSTANTS[i].value(), TIP5_ROUND_CONSTANT_VALUES[i]);
  }
}

TEST(Tip5, ByteLookupWorksOnTheStoredWord) {
  struct Case {
    uint64_t stored, looked_up;
  };
  const Case kCases[] = {
      {0, 0},
      {0xFFFF'FFFE'0000'0002, 0xFFFF'FFF8'0000'001A},  // the field value p - 1
      {0xFFFF'FFFF'0000'0000, 0xFFFF'FFFF'0000'0000},  // the only fixed word with 0xFF high bytes
      {0x0000'0000'0000'00FF, 0x0000'0000'0000'00FF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.stored);
    EXPECT_EQ(internal::split_and_lookup(c.stored), c.looked_up);
  }
  EXPECT_EQ(BFieldElement(kP - 1).raw(), 0xFFFF'FFFE'0000'0002u);
  // Every stored word stays below p.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 10000; ++i) {
    const uint64_t m = (0xFFFF'FFFFull << 32) | (rng() & 0xFFFF'FFFF);
    if (m >= kP) continue;
    EXPECT_LT(internal::split_and_lookup(m), kP) << std::hex << m;
  }
}

TEST(Tip5, KnownAnswers) {
  EXPECT_EQ(Tip5::hash_pair(Digest{}, Digest{}),
            digest_of({941080798860502477u, 5295886365985465639u, 14728839126885177993u,
                       10358449902914633406u, 14220746792122877272u}));
  const std::vector<BFieldElement> six_zeros(6);
  EXPECT_EQ(Tip5::hash_varlen(six_zeros),
            digest_of({15040915593526618610u, 1389656621489279530u, 12213242617461884841u,
                       8183490186302146111u, 14174180317182690025u}));
}

TEST(Tip5, FastPermutationMatchesTheReferenceAtEveryLevel) {
  for (const simd::Level level : simd::cpu_levels()) {
    SCOPED_TRACE(simd::name(level));
    const simd::ScopedLevel scope(level);
    for (const Tip5::State& s : test_states()) {
      Tip5 t{s};
      t.permutation();
      ASSERT_EQ(t.state, reference_permutation(s));
    }
  }
}

TEST(Tip5, EveryVariantMatchesTheReference) {
  std::vector<std::pair<const char*, void (*)(uint64_t*)>> variants = {
      {"scalar", internal::permute_scalar}};
#if defined(__x86_64__)
  if (simd::cpu_level() >= simd::Level::kAvx2) {
    variants.emplace_back("avx2", static_cast<void (*)(uint64_t*)>(internal::permute_avx2));
  }
  if (has_avx512()) {
    variants.emplace_back("avx512", static_cast<void (*)(uint64_t*)>(internal::permute_avx512));
  }
#endif
  for (const auto& [name, permute] : variants) {
    SCOPED_TRACE(name);
    for (const Tip5::State& s : test_states()) {
      std::array<uint64_t, 16> words;
      for (int i = 0; i < 16; ++i) words[i] = s[i].raw();
      permute(words.data());
      const Tip5::State expected = reference_permutation(s);
      for (int i = 0; i < 16; ++i) ASSERT_EQ(words[i], expected[i].raw()) << "word " << i;
    }
  }
  if (simd::cpu_level() == simd::Level::kPortable) {
    GTEST_SKIP() << "no vector kernels on this CPU: only the scalar path ran";
  }
}

#if defined(__x86_64__)
// The vector seventh powers multiply stored words without Montgomery reductions and may
// meet words from p up to 2^64 - 1, which random states almost never produce.
std::vector<uint64_t> seventh_power_inputs() {
  std::vector<uint64_t> inputs = {0,
                                  1,
                                  kP - 1,
                                  kP,
                                  kP + 1,
                                  ~0ull,
                                  ~0ull - 1,
                                  1ull << 63,
                                  0xFFFF'FFFF,
                                  0xFFFF'FFFF'0000'0000,
                                  kP + 0xFFFF'FFFE,
                                  0x1'0000'0000};
  std::mt19937_64 rng(11);
  for (int i = 0; i < 500; ++i) inputs.push_back(rng());
  for (int i = 0; i < 100; ++i) inputs.push_back(kP + rng() % (0 - kP));  // [p, 2^64)
  while (inputs.size() % 8 != 0) inputs.push_back(kP + 2);
  return inputs;
}

uint64_t seventh_power(uint64_t stored) {
  return BFieldElement::from_raw(stored % kP).mod_pow_u64(7).raw();
}

TEST(Tip5, VectorSeventhPowerTakesAnyRepresentative) {
  if (!has_avx512()) GTEST_SKIP() << "no AVX-512 on this CPU";
  const std::vector<uint64_t> inputs = seventh_power_inputs();
  for (std::size_t i = 0; i < inputs.size(); i += 8) {
    std::array<uint64_t, 8> words;
    std::copy_n(inputs.begin() + static_cast<std::ptrdiff_t>(i), 8, words.begin());
    internal::power_7_avx512(words.data());
    for (std::size_t k = 0; k < 8; ++k) {
      ASSERT_EQ(words[k] % kP, seventh_power(inputs[i + k])) << "stored word " << inputs[i + k];
    }
  }
}

// The one-state AVX2 kernel leaves its last product of words 4..7 in halves for the MDS layer,
// whose bounds assume the halves' ranges.
TEST(Tip5, Avx2SeventhPowerHalvesStayInRange) {
  if (simd::cpu_level() < simd::Level::kAvx2) GTEST_SKIP() << "no AVX2 on this CPU";
  const std::vector<uint64_t> inputs = seventh_power_inputs();
  for (std::size_t i = 0; i < inputs.size(); i += 4) {
    std::array<uint64_t, 4> lo, hi;
    internal::power_7_halves_avx2(inputs.data() + i, lo.data(), hi.data());
    for (std::size_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(testing::Message() << "stored word " << inputs[i + k]);
      ASSERT_LT(lo[k], 3ull << 32);
      ASSERT_LT(hi[k], 1ull << 34);
      const __int128 value =
          static_cast<__int128>(lo[k]) - (__int128{1} << 33) + (static_cast<__int128>(hi[k]) << 32);
      ASSERT_EQ(static_cast<uint64_t>((value % kP + kP) % kP), seventh_power(inputs[i + k]));
    }
  }
}

// The products of the AVX-512 permutation reduce any operands below 2^64, and random operands
// hit neither edge of the reduction: a low word below the top half of the high word (a borrow,
// which the vector product rules out when the low word is below 2^32 - 1) and a carry.
std::vector<std::pair<uint64_t, uint64_t>> edge_product_pairs() {
  constexpr uint64_t kEps = 0xFFFF'FFFF;
  std::vector<std::pair<uint64_t, uint64_t>> pairs = {
      {0, 0},
      {1, 1},
      {kEps - 1, 1},
      {kEps, 1},
      {kEps + 1, 1},             // low word around 2^32 - 1
      {1ull << 33, 1ull << 63},  // 2^96: low word 0 below its top half 1
      {1ull << 63, 1ull << 63},  // 2^126
      {~0ull, ~0ull},            // the sum of the two high parts carries
      {kP, kP},
      {kP - 1, kP - 1},
      {kP + 1, ~0ull},
      {kEps << 32, kEps << 32},
      {(1ull << 32) + 1, kEps},
      {0x8000'0000'FFFF'FFFF, 0xFFFF'FFFF'0000'0002},
  };
  std::mt19937_64 rng(12);
  for (int i = 0; i < 2000; ++i) pairs.emplace_back(rng(), rng());
  // Products whose low word is small: a times a small b, and high words near 2^64.
  for (int i = 0; i < 200; ++i) pairs.emplace_back(rng() >> (rng() % 64), rng() % 4);
  for (int i = 0; i < 200; ++i) pairs.emplace_back(~0ull - rng() % 1024, ~0ull - rng() % 1024);
  while (pairs.size() % 8 != 0) pairs.emplace_back(kP + 3, kP + 5);
  return pairs;
}

TEST(Tip5, AvxProductsReduceEveryWord) {
  if (!has_avx512()) GTEST_SKIP() << "no AVX-512 on this CPU";
  const std::vector<std::pair<uint64_t, uint64_t>> pairs = edge_product_pairs();
  for (std::size_t i = 0; i < pairs.size(); i += 8) {
    std::array<uint64_t, 8> a, b, out;
    for (std::size_t k = 0; k < 8; ++k) std::tie(a[k], b[k]) = pairs[i + k];
    // The single-state kernel's product and the batch kernel's.
    for (const auto mul : {internal::mul_avx512, internal::mul_many_avx512}) {
      mul(a.data(), b.data(), out.data());
      for (std::size_t k = 0; k < 8; ++k) {
        const auto expected =
            static_cast<uint64_t>(static_cast<unsigned __int128>(a[k]) * b[k] % kP);
        ASSERT_EQ(out[k] % kP, expected) << a[k] << " * " << b[k];
        ASSERT_EQ(internal::mul_scalar_avx512(a[k], b[k]) % kP, expected) << a[k] << " * " << b[k];
      }
    }
  }
}

// The MDS layer's last step leaves a canonical word, and random states almost never reach the
// sums at or above p that it has to take back, nor the carry out of 2^64.
std::vector<std::pair<uint64_t, uint64_t>> edge_mds_output_pairs() {
  constexpr uint64_t kEps = 0xFFFF'FFFF;
  constexpr uint64_t kMax = (1ull << 53) - 1;
  // (a, b) with the output (a + 2^32 b) mod p.
  std::vector<std::pair<uint64_t, uint64_t>> pairs = {
      {0, 0},           {1, 0},
      {0, 1},           {kMax, kMax},
      {kMax, 0},        {0, kMax},
      {1, kEps},         // 2^64 - 2^32 + 1 = p: the sum is p exactly
      {0, kEps},         // p - 1
      {kEps - 1, kEps},  // 2^64 - 2: between p and 2^64
      {kEps, kEps},      // 2^64 - 1
      {kEps + 1, kEps},  // 2^64: the sum carries
      {kMax, kEps},     {kEps, kEps << 21},
  };
  std::mt19937_64 rng(13);
  for (int i = 0; i < 500; ++i) pairs.emplace_back(rng() & kMax, rng() & kMax);
  // Sums in [p, 2^64): h0 = 2^32 - 1 with a small a and b's upper part zero.
  for (int i = 0; i < 200; ++i) pairs.emplace_back(1 + rng() % (kEps - 1), kEps);
  while (pairs.size() % 8 != 0) pairs.emplace_back(2, kEps);
  return pairs;
}

uint64_t mds_output(uint64_t a, uint64_t b) {
  return static_cast<uint64_t>((a + (static_cast<unsigned __int128>(b) << 32)) % kP);
}

TEST(Tip5, AvxMdsOutputIsCanonical) {
  if (!has_avx512()) GTEST_SKIP() << "no AVX-512 on this CPU";
  const std::vector<std::pair<uint64_t, uint64_t>> pairs = edge_mds_output_pairs();
  for (std::size_t i = 0; i < pairs.size(); i += 8) {
    std::array<uint64_t, 8> twice_a, twice_b, out;
    for (std::size_t k = 0; k < 8; ++k) {
      twice_a[k] = 2 * pairs[i + k].first;
      twice_b[k] = 2 * pairs[i + k].second;
    }
    // The single-state kernel's step and the batch kernel's.
    for (const auto output : {internal::mds_output_avx512, internal::mds_output_many_avx512}) {
      output(twice_a.data(), twice_b.data(), out.data());
      for (std::size_t k = 0; k < 8; ++k) {
        const auto [a, b] = pairs[i + k];
        ASSERT_EQ(out[k], mds_output(a, b)) << "a=" << a << " b=" << b;
      }
    }
  }
}

// The steps of the AVX2 kernels on the same edges: products and squares of any words below
// 2^64, the MDS output from halves up to 2^53, and the byte lookup of every byte in every
// position, all against plain arithmetic.
TEST(Tip5, Avx2StepsAtTheEdges) {
  if (simd::cpu_level() < simd::Level::kAvx2) GTEST_SKIP() << "no AVX2 on this CPU";
  const std::vector<std::pair<uint64_t, uint64_t>> products = edge_product_pairs();
  for (std::size_t i = 0; i < products.size(); i += 4) {
    std::array<uint64_t, 4> a, b, out, squares;
    for (std::size_t k = 0; k < 4; ++k) std::tie(a[k], b[k]) = products[i + k];
    const auto product = [](uint64_t x, uint64_t y) {
      return static_cast<uint64_t>(static_cast<unsigned __int128>(x) * y % kP);
    };
    // The batch kernel's steps and the one-state kernel's.
    using Mul = void (*)(const uint64_t*, const uint64_t*, uint64_t*);
    using Square = void (*)(const uint64_t*, uint64_t*);
    const std::pair<Mul, Square> kSteps[] = {{internal::mul_many_avx2, internal::square_many_avx2},
                                             {internal::mul_one_avx2, internal::square_one_avx2}};
    for (const auto& [mul, square] : kSteps) {
      mul(a.data(), b.data(), out.data());
      square(a.data(), squares.data());
      for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(out[k] % kP, product(a[k], b[k])) << a[k] << " * " << b[k];
        ASSERT_EQ(squares[k] % kP, product(a[k], a[k])) << a[k] << "^2";
      }
    }
    for (std::size_t k = 0; k < 4; ++k) {
      ASSERT_EQ(internal::mul_scalar_avx2(a[k], b[k]) % kP, product(a[k], b[k]))
          << a[k] << " * " << b[k];
    }
  }
  const std::vector<std::pair<uint64_t, uint64_t>> halves = edge_mds_output_pairs();
  for (std::size_t i = 0; i < halves.size(); i += 4) {
    std::array<uint64_t, 4> a, b, out;
    for (std::size_t k = 0; k < 4; ++k) std::tie(a[k], b[k]) = halves[i + k];
    for (const auto output :
         {internal::mds_output_many_avx2, internal::mds_output_partial_many_avx2}) {
      output(a.data(), b.data(), out.data());
      for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(out[k], mds_output(a[k], b[k])) << "a=" << a[k] << " b=" << b[k];
      }
    }
  }
  // Every byte at every one of the 32 positions: position pos holds base + (pos + shift) % 32.
  for (unsigned shift = 0; shift < 32; ++shift) {
    for (unsigned base = 0; base < 256; base += 32) {
      std::array<uint64_t, 4> in{}, out;
      for (unsigned pos = 0; pos < 32; ++pos) {
        const uint64_t byte = base + (pos + shift) % 32;
        in[pos / 8] |= byte << (8 * (pos % 8));
      }
      internal::split_and_lookup_avx2(in.data(), out.data());
      for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(out[k], internal::split_and_lookup(in[k])) << std::hex << in[k];
      }
    }
  }
}

// The one-state AVX2 kernel's MDS layer computes on doubles, exact only while the words and
// the halves of words 4..7 stay in range, and states reach neither end of that range. Each
// case is one pattern of extremes, checked against the circulant applied exactly.
TEST(Tip5, Avx2OneStateMdsLayerAtTheExtremes) {
  if (simd::cpu_level() < simd::Level::kAvx2) GTEST_SKIP() << "no AVX2 on this CPU";
  // Words 0..3 and 8..15 may be any below 2^64; words 4..7 come as L + 2^33 and H.
  constexpr uint64_t kLoMin = 2, kLoMax = (3ull << 32) - 1, kHiMax = (1ull << 34) - 4;
  struct Word {
    uint64_t word, lo, hi;  // `word` for words 0..3 and 8..15, the halves for words 4..7
  };
  using Pattern = Word (*)(std::size_t i, std::mt19937_64 & rng);
  const Pattern kPatterns[] = {
      [](std::size_t, std::mt19937_64&) {
        return Word{~0ull, kLoMax, kHiMax};
      },
      [](std::size_t, std::mt19937_64&) {
        return Word{0, kLoMin, 0};
      },
      [](std::size_t i, std::mt19937_64&) {  // maxima and minima alternating
        return i % 2 == 0 ? Word{~0ull, kLoMax, kHiMax} : Word{0, kLoMin, 0};
      },
      [](std::size_t i, std::mt19937_64&) {  // first half at the maxima, second at the minima
        return i < 8 ? Word{~0ull, kLoMax, kHiMax} : Word{0, kLoMin, 0};
      },
      [](std::size_t i, std::mt19937_64&) {  // words 4..7 at their minima, the rest at maxima
        return i < 4 || i >= 8 ? Word{~0ull, 0, 0} : Word{0, kLoMin, 0};
      },
      [](std::size_t i, std::mt19937_64&) {  // words 4..7 at their maxima, the rest at minima
        return i < 4 || i >= 8 ? Word{0, 0, 0} : Word{0, kLoMax, kHiMax};
      },
      [](std::size_t, std::mt19937_64&) {  // low halves at their maxima, high ones zero
        return Word{0xFFFF'FFFF, kLoMax, 0};
      },
      [](std::size_t, std::mt19937_64&) {  // the stored word p - 1 = 2^32 (2^32 - 1)
        return Word{kP - 1, 1ull << 33, 0xFFFF'FFFF};
      },
      [](std::size_t, std::mt19937_64& rng) {  // anywhere in range
        return Word{rng(), kLoMin + rng() % (kLoMax - kLoMin + 1), rng() % (kHiMax + 1)};
      },
  };
  std::mt19937_64 rng(19);
  for (std::size_t round = 0; round < Tip5::kNumRounds; ++round) {
    for (std::size_t k = 0; k < std::size(kPatterns); ++k) {
      SCOPED_TRACE(testing::Message() << "round " << round << " pattern " << k);
      std::array<uint64_t, 16> words{}, out;
      std::array<uint64_t, 4> lo, hi;
      std::array<BFieldElement, 16> values;
      for (std::size_t i = 0; i < 16; ++i) {
        const Word w = kPatterns[k](i, rng);
        __int128 value = w.word;
        if (i >= 4 && i < 8) {
          lo[i - 4] = w.lo;
          hi[i - 4] = w.hi;
          value = static_cast<__int128>(w.lo) - (__int128{1} << 33) + (__int128{w.hi} << 32);
        } else {
          words[i] = w.word;
        }
        values[i] = BFieldElement::from_raw(static_cast<uint64_t>((value % kP + kP) % kP));
      }
      internal::mds_one_avx2(words.data(), lo.data(), hi.data(), round, out.data());
      for (std::size_t i = 0; i < 16; ++i) {
        BFieldElement expected = TIP5_ROUND_CONSTANTS[16 * round + i];
        for (std::size_t j = 0; j < 16; ++j) {
          expected += BFieldElement(TIP5_MDS_COLUMN[(i + 16 - j) % 16]) * values[j];
        }
        ASSERT_EQ(out[i], expected.raw()) << "word " << i;
      }
    }
  }
}

// The batch kernels' MDS layers take the words in halves, the AVX-512 one its products partly
// modulo 2^52 and its negacyclic half from negated inputs, the AVX2 one everything modulo
// 2^64; their bounds hold only while the halves stay in range, and states reach neither end of
// that range. Each lane is one pattern of extreme halves, checked against the circulant
// applied exactly.
TEST(Tip5Batch, MdsLayerOnExtremeHalves) {
  // The AVX-512 layer on eight lanes, the AVX2 one on four: each takes the patterns in turn.
  struct Layer {
    std::size_t lanes;
    void (*mds)(const uint64_t*, const uint64_t*, std::size_t, uint64_t*);
  };
  std::vector<Layer> layers;
  if (has_avx512()) layers.push_back({8, internal::mds_many_avx512});
  if (simd::cpu_level() >= simd::Level::kAvx2) layers.push_back({4, internal::mds_many_avx2});
  if (layers.empty()) GTEST_SKIP() << "no AVX2 on this CPU";
  constexpr uint64_t kOffset = 1ull << 33;
  constexpr uint64_t kPlainMax = 0xFFFF'FFFF;  // halves of words 0..3
  // Halves of words 4..15 from the unreduced product lo + 2^64 hi (hi <= 2^64 - 2):
  // lo = (lo mod 2^32) + 2^33 - (hi mod 2^32) - hi / 2^32, hi = lo / 2^32 + hi mod 2^32.
  constexpr uint64_t kLoMax = kOffset + kPlainMax, kLoMin = kOffset - 2 * kPlainMax + 1;
  constexpr uint64_t kHiMax = 2 * kPlainMax;
  struct Halves {
    uint64_t lo, hi;
  };
  using Pattern = Halves (*)(std::size_t word, std::mt19937_64 & rng);
  const Pattern kPatterns[8] = {
      [](std::size_t w, std::mt19937_64&) {  // every half at its maximum
        return w < 4 ? Halves{kPlainMax, kPlainMax} : Halves{kLoMax, kHiMax};
      },
      [](std::size_t w, std::mt19937_64&) {  // every half at its minimum
        return w < 4 ? Halves{0, 0} : Halves{kLoMin, 0};
      },
      [](std::size_t w, std::mt19937_64&) {  // maxima and minima alternating
        if (w % 2 == 0) return w < 4 ? Halves{kPlainMax, kPlainMax} : Halves{kLoMax, kHiMax};
        return w < 4 ? Halves{0, 0} : Halves{kLoMin, 0};
      },
      [](std::size_t w, std::mt19937_64&) {  // first half at the maxima, second at the minima
        if (w < 8) return w < 4 ? Halves{kPlainMax, kPlainMax} : Halves{kLoMax, kHiMax};
        return Halves{kLoMin, 0};
      },
      [](std::size_t w, std::mt19937_64&) {  // first half at the minima, second at the maxima
        if (w < 8) return w < 4 ? Halves{0, 0} : Halves{kLoMin, 0};
        return Halves{kLoMax, kHiMax};
      },
      [](std::size_t w, std::mt19937_64&) {  // the stored word p - 1 = 2^32 (2^32 - 1)
        return w < 4 ? Halves{0, kPlainMax} : Halves{kOffset, kPlainMax};
      },
      [](std::size_t w, std::mt19937_64&) {  // low halves at their maxima, high ones zero
        return w < 4 ? Halves{kPlainMax, 0} : Halves{kLoMax, 0};
      },
      [](std::size_t w, std::mt19937_64& rng) {  // anywhere in range
        return w < 4 ? Halves{rng() & kPlainMax, rng() & kPlainMax}
                     : Halves{kLoMin + rng() % (kLoMax - kLoMin + 1), rng() % (kHiMax + 1)};
      },
  };
  std::mt19937_64 rng(17);
  for (std::size_t round = 0; round < Tip5::kNumRounds; ++round) {
    std::array<uint64_t, 128> lo, hi, out;
    std::array<std::array<BFieldElement, 16>, 8> words;
    for (std::size_t k = 0; k < 8; ++k) {
      for (std::size_t i = 0; i < 16; ++i) {
        const Halves h = kPatterns[k](i, rng);
        lo[8 * i + k] = h.lo;
        hi[8 * i + k] = h.hi;
        const uint64_t offset = i < 4 ? 0 : kOffset;
        const __int128 value = static_cast<__int128>(h.lo) - offset + (__int128{1} << 32) * h.hi;
        words[k][i] = BFieldElement::from_raw(static_cast<uint64_t>((value % kP + kP) % kP));
      }
    }
    for (const Layer& layer : layers) {
      for (std::size_t first = 0; first < 8; first += layer.lanes) {
        std::array<uint64_t, 128> part_lo, part_hi;
        for (std::size_t i = 0; i < 16; ++i) {
          for (std::size_t k = 0; k < layer.lanes; ++k) {
            part_lo[layer.lanes * i + k] = lo[8 * i + first + k];
            part_hi[layer.lanes * i + k] = hi[8 * i + first + k];
          }
        }
        layer.mds(part_lo.data(), part_hi.data(), round, out.data());
        for (std::size_t k = 0; k < layer.lanes; ++k) {
          for (std::size_t i = 0; i < 16; ++i) {
            // The layer is linear, so it acts on stored words as on the values.
            BFieldElement expected = TIP5_ROUND_CONSTANTS[16 * round + i];
            for (std::size_t j = 0; j < 16; ++j) {
              expected += BFieldElement(TIP5_MDS_COLUMN[(i + 16 - j) % 16]) * words[first + k][j];
            }
            ASSERT_EQ(out[layer.lanes * i + k], expected.raw())
                << layer.lanes << " lanes, round " << round << " lane " << first + k << " word "
                << i;
          }
        }
      }
    }
  }
}

// The AVX2 batch layer takes its part modulo x^8 + 1, the product of the differences
// x_i - x_(i + 8) of the halves by c mod x^8 + 1, on doubles, exact only while those values stay
// small. Each case sets every half at the end of its range that pushes one value of that
// product (of both planes) to its largest magnitude, of either sign.
TEST(Tip5Batch, Avx2MdsLayerAtTheLargestNegacyclicValues) {
  if (simd::cpu_level() < simd::Level::kAvx2) GTEST_SKIP() << "no AVX2 on this CPU";
  constexpr uint64_t kOffset = 1ull << 33;
  constexpr uint64_t kPlainMax = 0xFFFF'FFFF;
  constexpr uint64_t kLoMin = kOffset - 2 * kPlainMax + 1, kLoMax = kOffset + kPlainMax;
  constexpr uint64_t kHiMax = 2 * kPlainMax;
  // The coefficient of x_i (i < 8) in value m; x_(i + 8) takes its negation.
  const auto coefficient = [](std::size_t m, std::size_t i) {
    const auto c = [](std::size_t k) {
      return static_cast<int64_t>(TIP5_MDS_COLUMN[k]) -
             static_cast<int64_t>(TIP5_MDS_COLUMN[k + 8]);
    };
    return i <= m ? c(m - i) : -c(m + 8 - i);
  };
  for (std::size_t round = 0; round < Tip5::kNumRounds; ++round) {
    // Lane k of a call: value k % 8, made positive for k < 8 and negative for the rest.
    for (std::size_t first = 0; first < 16; first += internal::kBatchLanesAvx2) {
      std::array<uint64_t, 64> lo, hi, out;
      std::array<std::array<BFieldElement, 16>, 4> words;
      for (std::size_t k = 0; k < internal::kBatchLanesAvx2; ++k) {
        const std::size_t m = (first + k) % 8;
        const bool positive = first + k < 8;
        for (std::size_t j = 0; j < 16; ++j) {
          const int64_t e = j < 8 ? coefficient(m, j) : -coefficient(m, j - 8);
          const bool high = (e > 0) == positive;
          const uint64_t l = j < 4 ? (high ? kPlainMax : 0) : (high ? kLoMax : kLoMin);
          const uint64_t h = j < 4 ? (high ? kPlainMax : 0) : (high ? kHiMax : 0);
          lo[4 * j + k] = l;
          hi[4 * j + k] = h;
          const __int128 value =
              static_cast<__int128>(l) - (j < 4 ? 0 : kOffset) + (__int128{1} << 32) * h;
          words[k][j] = BFieldElement::from_raw(static_cast<uint64_t>((value % kP + kP) % kP));
        }
      }
      internal::mds_many_avx2(lo.data(), hi.data(), round, out.data());
      for (std::size_t k = 0; k < internal::kBatchLanesAvx2; ++k) {
        for (std::size_t i = 0; i < 16; ++i) {
          BFieldElement expected = TIP5_ROUND_CONSTANTS[16 * round + i];
          for (std::size_t j = 0; j < 16; ++j) {
            expected += BFieldElement(TIP5_MDS_COLUMN[(i + 16 - j) % 16]) * words[k][j];
          }
          ASSERT_EQ(out[4 * i + k], expected.raw())
              << "round " << round << " case " << first + k << " word " << i;
        }
      }
    }
  }
}
#endif  // defined(__x86_64__)

TEST(Tip5, TraceRecordsEveryRound) {
  for (const Tip5::State& s : test_states()) {
    Tip5 t{s};
    const auto rows = t.trace();
    ASSERT_EQ(rows[0], s);
    Tip5::State expected = s;
    for (std::size_t r = 0; r < Tip5::kNumRounds; ++r) {
      reference_round(expected, r);
      ASSERT_EQ(rows[r + 1], expected) << "round " << r;
    }
    Tip5 permuted{s};
    permuted.permutation();
    ASSERT_EQ(rows[5], permuted.state);
    ASSERT_EQ(t.state, permuted.state);
  }
}

TEST(Tip5, FixedLengthHashes) {
  std::mt19937_64 rng(11);
  Tip5::Rate chunk;
  for (auto& x : chunk) x = math::sample_bfield_element(rng);
  Digest left, right;
  std::copy_n(chunk.begin(), 5, left.values.begin());
  std::copy_n(chunk.begin() + 5, 5, right.values.begin());
  EXPECT_EQ(Tip5::hash_chunk(chunk), Tip5::hash_pair(left, right));
  EXPECT_NE(Tip5::hash_pair(left, right), Tip5::hash_pair(right, left));
  EXPECT_EQ(Tip5::hash_chunk(Tip5::Rate{}), Tip5::hash_pair(Digest{}, Digest{}));

  // The capacity tells the two starts apart: six ones against six zeros.
  Tip5 fixed = Tip5::new_fixed_length();
  Tip5 variable = Tip5::new_variable_length();
  for (std::size_t i = 0; i < Tip5::kStateSize; ++i) {
    EXPECT_EQ(fixed.state[i], i < Tip5::kRate ? BFieldElement() : BFieldElement::one());
    EXPECT_EQ(variable.state[i], BFieldElement());
  }
  std::copy(chunk.begin(), chunk.end(), fixed.state.begin());
  std::copy(chunk.begin(), chunk.end(), variable.state.begin());
  fixed.permutation();
  variable.permutation();
  EXPECT_NE(fixed.state, variable.state);
}

TEST(Tip5, HashVarlenPadsTheLastChunk) {
  std::mt19937_64 rng(13);
  for (std::size_t n : {0, 1, 9, 10, 11, 19, 20, 25}) {
    SCOPED_TRACE(testing::Message() << "n=" << n);
    std::vector<BFieldElement> input(n);
    for (auto& x : input) x = math::sample_bfield_element(rng);
    // The same sponge by hand, one permutation per chunk of the padded input.
    std::vector<BFieldElement> padded = input;
    padded.push_back(BFieldElement::one());
    while (padded.size() % 10 != 0) padded.push_back(BFieldElement());
    Tip5::State s{};
    for (std::size_t i = 0; i < padded.size(); i += 10) {
      std::copy_n(padded.begin() + i, 10, s.begin());
      s = reference_permutation(s);
    }
    EXPECT_EQ(padded.size() / 10, n / 10 + 1);
    Digest expected;
    std::copy_n(s.begin(), 5, expected.values.begin());
    EXPECT_EQ(Tip5::hash_varlen(input), expected);
  }
}

TEST(Tip5, AbsorbOverwritesAndSqueezeReadsBeforePermuting) {
  std::mt19937_64 rng(17);
  const Tip5::State base = random_state(rng);
  Tip5::Rate input;
  for (auto& x : input) x = math::sample_bfield_element(rng);

  Tip5 a{base}, b{base};
  for (std::size_t i = 0; i < Tip5::kRate; ++i) b.state[i] = math::sample_bfield_element(rng);
  a.absorb(input);
  b.absorb(input);
  EXPECT_EQ(a.state, b.state);
  Tip5::State expected = base;
  std::copy(input.begin(), input.end(), expected.begin());
  EXPECT_EQ(a.state, reference_permutation(expected));

  Tip5 sponge{base};
  const Tip5::Rate first = sponge.squeeze();
  const Tip5::Rate second = sponge.squeeze();
  const Tip5::State once = reference_permutation(base);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), base.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), once.begin()));
  EXPECT_EQ(sponge.state, reference_permutation(once));
}

// A sponge whose squeezes are known: the rate is returned before permuting.
Tip5 sponge_with_rate(std::array<uint64_t, 10> rate) {
  std::mt19937_64 rng(19);
  Tip5 t{random_state(rng)};
  for (std::size_t i = 0; i < 10; ++i) t.state[i] = BFieldElement(rate[i]);
  return t;
}

TEST(Tip5, SampleIndices) {
  const std::array<uint64_t, 10> kRate = {
      kP - 1,       5, kP - 2, 0xFFFF'FFFFu, 1ull << 32, (1ull << 32) + 7, 0x8000'0004u,
      0x8000'0005u, 3, kP - 1};
  {
    Tip5 t = sponge_with_rate(kRate);
    const Tip5 before = t;
    EXPECT_TRUE(t.sample_indices(8, 0).empty());
    EXPECT_EQ(t.state, before.state);
  }
  {
    // p - 1 is skipped; the low 32 bits are reduced modulo a bound that is not a power of two.
    Tip5 t = sponge_with_rate(kRate);
    const uint32_t bound = (1u << 31) + 5;
    // p - 2 has the low half 0xFFFFFFFF, as has 2^32 - 1.
    const std::vector<uint32_t> expected = {5, 2147483642u, 2147483642u, 0, 7, 0x8000'0004u, 0, 3};
    EXPECT_EQ(t.sample_indices(bound, 8), expected);
  }
  {
    // Eleven indices: the first squeeze gives eight, the second squeeze the remaining three and
    // its other seven elements are dropped.
    Tip5 t = sponge_with_rate(kRate);
    Tip5 by_hand = t;
    (void)by_hand.squeeze();
    const Tip5::Rate second = by_hand.squeeze();
    std::vector<uint32_t> expected = {5, 7, 7, 0, 7, 4, 5, 3};
    for (int i = 0, taken = 0; taken < 3; ++i) {
      if (second[i].value() == kP - 1) continue;
      expected.push_back(static_cast<uint32_t>(second[i].value()) % 8);
      ++taken;
    }
    EXPECT_EQ(t.sample_indices(8, 11), expected);
    EXPECT_EQ(t.state, by_hand.state);
  }
  {
    Tip5 t = sponge_with_rate(kRate);
    EXPECT_THAT([&] { (void)t.sample_indices(0, 1); },
                ThrowsMessage<Panic>(HasSubstr("divisor of zero")));
  }
}

TEST(Tip5, SampleScalarsSqueezeCounts) {
  std::mt19937_64 rng(23);
  const Tip5::State base = random_state(rng);
  struct Case {
    std::size_t count, squeezes;
  };
  const Case kCases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {7, 3}, {10, 3}, {11, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "count=" << c.count);
    Tip5 by_hand{base};
    std::vector<BFieldElement> elements;
    for (std::size_t i = 0; i < c.squeezes; ++i) {
      const Tip5::Rate r = by_hand.squeeze();
      elements.insert(elements.end(), r.begin(), r.end());
    }
    Tip5 t{base};
    const std::vector<XFieldElement> scalars = t.sample_scalars(c.count);
    ASSERT_EQ(scalars.size(), c.count);
    for (std::size_t k = 0; k < c.count; ++k) {
      EXPECT_EQ(scalars[k],
                XFieldElement(elements[3 * k], elements[3 * k + 1], elements[3 * k + 2]));
    }
    EXPECT_EQ(t.state, by_hand.state);
  }
}

// ---- Many states at once ----

// The batch kernels of one variant.
struct BatchVariant {
  const char* name;
  void (*permute_many)(uint64_t*, std::size_t, std::size_t);
  void (*hash_pairs)(const uint64_t*, std::size_t, uint64_t*);
  void (*hash_rows)(const uint64_t*, std::size_t, std::size_t, std::size_t, uint64_t*);
};

std::vector<BatchVariant> batch_variants() {
  std::vector<BatchVariant> variants = {{"portable", internal::permute_many_portable,
                                         internal::hash_pairs_portable,
                                         internal::hash_rows_portable}};
#if defined(__x86_64__)
  if (simd::cpu_level() >= simd::Level::kAvx2) {
    variants.push_back(
        {"avx2", internal::permute_many_avx2, internal::hash_pairs_avx2, internal::hash_rows_avx2});
  }
  if (has_avx512()) {
    variants.push_back({"avx512", internal::permute_many_avx512, internal::hash_pairs_avx512,
                        internal::hash_rows_avx512});
  }
#endif
  return variants;
}

// Every lane count of a first batch, a full batch with a tail, two full batches and a tail.
std::vector<std::size_t> batch_counts() {
  std::vector<std::size_t> counts;
  for (std::size_t n = 0; n <= 2 * internal::kBatchLanes + 1; ++n) counts.push_back(n);
  return counts;
}

constexpr uint64_t kCanary = 0x0123'4567'89AB'CDEF;

TEST(Tip5Batch, PermuteManyMatchesThePermutationOfEachState) {
  const std::vector<Tip5::State> pool = test_states();
  for (const BatchVariant& v : batch_variants()) {
    for (const std::size_t stride : {16, 19}) {
      std::vector<std::size_t> counts = batch_counts();
      counts.push_back(pool.size());
      for (const std::size_t count : counts) {
        SCOPED_TRACE(testing::Message() << v.name << " stride=" << stride << " count=" << count);
        // The states start at different offsets into the pool, so each edge state meets
        // several lanes; the words between and after the states must stay as they are.
        std::vector<uint64_t> words(count * stride + 1, kCanary);
        std::vector<Tip5::State> expected;
        for (std::size_t i = 0; i < count; ++i) {
          const Tip5::State& s = pool[(i + 3 * count) % pool.size()];
          for (std::size_t k = 0; k < 16; ++k) words[i * stride + k] = s[k].raw();
          Tip5 t{s};
          t.permutation();
          expected.push_back(t.state);
        }
        v.permute_many(words.data(), count, stride);
        for (std::size_t i = 0; i < count; ++i) {
          for (std::size_t k = 0; k < 16; ++k) {
            ASSERT_EQ(words[i * stride + k], expected[i][k].raw())
                << "state " << i << " word " << k;
          }
          for (std::size_t k = 16; k < stride; ++k) ASSERT_EQ(words[i * stride + k], kCanary);
        }
        EXPECT_EQ(words.back(), kCanary);
      }
    }
  }
  if (simd::cpu_level() == simd::Level::kPortable) {
    GTEST_SKIP() << "no vector kernels on this CPU: only the portable path ran";
  }
}

TEST(Tip5Batch, HashPairsMatchHashPair) {
  const std::vector<Tip5::State> pool = test_states();
  for (const BatchVariant& v : batch_variants()) {
    for (const std::size_t count : batch_counts()) {
      SCOPED_TRACE(testing::Message() << v.name << " count=" << count);
      std::vector<uint64_t> children(10 * count);
      std::vector<Digest> expected;
      for (std::size_t i = 0; i < count; ++i) {
        const Tip5::State& s = pool[(i + 5 * count) % pool.size()];
        Digest left, right;
        std::copy_n(s.begin(), 5, left.values.begin());
        std::copy_n(s.begin() + 5, 5, right.values.begin());
        for (std::size_t k = 0; k < 10; ++k) children[10 * i + k] = s[k].raw();
        expected.push_back(Tip5::hash_pair(left, right));
      }
      std::vector<uint64_t> parents(5 * count + 1, kCanary);
      v.hash_pairs(children.data(), count, parents.data());
      for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < 5; ++k) {
          ASSERT_EQ(parents[5 * i + k], expected[i].values[k].raw()) << "pair " << i;
        }
      }
      EXPECT_EQ(parents.back(), kCanary);
    }
  }
}

TEST(Tip5Batch, HashRowsMatchHashVarlen) {
  std::mt19937_64 rng(29);
  // Rows that end in every way a last chunk can, and the width of a main-table row.
  const std::size_t kRowLens[] = {0, 1, 9, 10, 11, 20, 379};
  for (const BatchVariant& v : batch_variants()) {
    for (const std::size_t row_len : kRowLens) {
      for (const std::size_t gap : {0, 3}) {
        const std::size_t stride = row_len + gap;
        for (const std::size_t count : batch_counts()) {
          SCOPED_TRACE(testing::Message() << v.name << " row_len=" << row_len
                                          << " stride=" << stride << " count=" << count);
          std::vector<BFieldElement> elements(count * stride);
          for (auto& x : elements) x = math::sample_bfield_element(rng);
          std::vector<uint64_t> words(elements.size());
          for (std::size_t i = 0; i < words.size(); ++i) words[i] = elements[i].raw();
          std::vector<uint64_t> digests(5 * count + 1, kCanary);
          v.hash_rows(words.data(), count, row_len, stride, digests.data());
          for (std::size_t i = 0; i < count; ++i) {
            const Digest expected =
                Tip5::hash_varlen(std::span(elements).subspan(i * stride, row_len));
            for (std::size_t k = 0; k < 5; ++k) {
              ASSERT_EQ(digests[5 * i + k], expected.values[k].raw()) << "row " << i;
            }
          }
          EXPECT_EQ(digests.back(), kCanary);
        }
      }
    }
  }
}

// The batch calls at `level` against one-by-one calls at the portable level.
void check_public_calls_against_one_by_one_calls(simd::Level level) {
  std::mt19937_64 rng(31);
  const std::size_t n = 2 * internal::kBatchLanes + 3;
  const auto portable = [](auto&& f) {
    const simd::ScopedLevel scope(simd::Level::kPortable);
    f();
  };
  const simd::ScopedLevel scope(level);

  std::vector<Tip5> sponges(n);
  for (Tip5& t : sponges) t.state = random_state(rng);
  std::vector<Tip5> expected = sponges;
  portable([&] {
    for (Tip5& t : expected) t.permutation();
  });
  Tip5::permutation_many(sponges);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(sponges[i].state, expected[i].state) << i;

  // Sponges inside larger records, as rows that keep a pending chunk next to their state.
  struct Record {
    Tip5 sponge;
    std::array<BFieldElement, 11> pending;
  };
  std::vector<Record> records(n);
  for (Record& r : records) {
    r.sponge.state = random_state(rng);
    r.pending.fill(BFieldElement(7));
  }
  std::vector<Record> expected_records = records;
  portable([&] {
    for (Record& r : expected_records) r.sponge.permutation();
  });
  Tip5::permutation_strided(records[0].sponge.state.data(), n, sizeof(Record) / 8);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(records[i].sponge.state, expected_records[i].sponge.state) << i;
    EXPECT_EQ(records[i].pending, expected_records[i].pending) << i;
  }

  std::vector<Digest> children(2 * n);
  for (Digest& d : children) {
    for (auto& x : d.values) x = math::sample_bfield_element(rng);
  }
  std::vector<Digest> parents(n), expected_parents(n);
  Tip5::hash_pairs(children, parents);
  portable([&] {
    for (std::size_t i = 0; i < n; ++i) {
      expected_parents[i] = Tip5::hash_pair(children[2 * i], children[2 * i + 1]);
    }
  });
  EXPECT_EQ(parents, expected_parents);

  // Every third row of a table of 13 columns, hashing 12 of them.
  std::vector<BFieldElement> table(13 * (3 * (n - 1) + 1));
  for (auto& x : table) x = math::sample_bfield_element(rng);
  std::vector<Digest> digests(n), expected_digests(n);
  Tip5::hash_varlen_rows(table, 12, 39, digests);
  portable([&] {
    for (std::size_t i = 0; i < n; ++i) {
      expected_digests[i] = Tip5::hash_varlen(std::span(table).subspan(39 * i, 12));
    }
  });
  EXPECT_EQ(digests, expected_digests);
}

// The one-by-one calls run portable, the batch calls at each level the CPU runs.
TEST(Tip5Batch, PublicCallsMatchTheOneByOneCallsAtEveryLevel) {
  for (const simd::Level level : simd::cpu_levels()) {
    SCOPED_TRACE(simd::name(level));
    check_public_calls_against_one_by_one_calls(level);
  }
}

TEST(Tip5Batch, PublicCallsRejectInconsistentShapes) {
  std::vector<Digest> children(6), parents(2);
  EXPECT_THAT([&] { Tip5::hash_pairs(children, parents); },
              ThrowsMessage<Panic>(HasSubstr("hash_pairs of 6 children into 2 parents")));
  std::vector<BFieldElement> table(20);
  std::vector<Digest> digests(3);
  EXPECT_THAT([&] { Tip5::hash_varlen_rows(table, 7, 7, digests); },
              ThrowsMessage<Panic>(HasSubstr("3 rows of 7 elements at stride 7 do not fit")));
  EXPECT_THAT([&] { Tip5::hash_varlen_rows(table, 7, 6, std::span(digests).first(2)); },
              ThrowsMessage<Panic>(HasSubstr("overlap")));
  EXPECT_THAT([&] { Tip5::hash_varlen_rows(table, 7, SIZE_MAX, digests); },
              ThrowsMessage<Panic>(HasSubstr("do not fit")));
  std::vector<Tip5> sponges(2);
  EXPECT_THAT([&] { Tip5::permutation_strided(sponges[0].state.data(), 2, 15); },
              ThrowsMessage<Panic>(HasSubstr("overlap")));
  // Shapes that fit exactly, and nothing to do.
  Tip5::hash_varlen_rows(table, 6, 7, digests);
  Tip5::hash_varlen_rows({}, 5, 5, {});
  Tip5::hash_pairs({}, {});
  Tip5::permutation_many({});
}

}  // namespace
}  // namespace lumera::tip5
