/*
 * Tests the division step `deep_codeword` on its own, then whole proofs made from real program
 * runs. The first half compares codewords with values known in closed form or from long division,
 * and provokes the two panics. The second half assembles and runs a small program, keeps its claim
 * and trace together, proves them with a fixed seed and hands the proof to the tests' verifier.
 * Proofs are then compared by item order, by equality across pool sizes and caching modes, and by
 * digest. The tests share no state, and a sanitizer build runs fewer or smaller cases.
 */
#include "orvik_vm/stark/prover.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lumera/math/polynomial.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "lumera/tip5/tip5.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/config/config.h"
#include "orvik_vm/fri/fri.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/proof_item/proof_item.h"
#include "orvik_vm/testing/verifier/verifier.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::stark {
namespace {

using arithmetic_domain::ArithmeticDomain;
using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using lumera::math::sample_xfield_element;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

ArithmeticDomain coset(uint64_t length) {
  return ArithmeticDomain::from_length(length)->at_offset(BFieldElement(7));
}

// Embeds base-field values in the extension field, the element type `deep_codeword` takes. The
// order is kept, so entry i still belongs to the domain's i-th point.
std::vector<XFieldElement> lifted(const std::vector<BFieldElement>& values) {
  std::vector<XFieldElement> out;
  for (const BFieldElement& v : values) out.emplace_back(v);
  return out;
}

TEST(DeepCodeword, KnownCodewords) {
  const ArithmeticDomain domain = coset(64);
  std::mt19937_64 rng(53);
  // The domain's points lie in the base field, so a random extension element practically never
  // equals one of them; a hit would make a denominator zero and panic. The fixed generator seed
  // repeats the same draw in every run.
  const XFieldElement z = sample_xfield_element(rng);
  const XFieldElement y = sample_xfield_element(rng);
  // f(X) = X at z: (x - z) / (x - z) = 1 everywhere.
  EXPECT_EQ(Prover::deep_codeword(lifted(domain.domain_values()), domain, z, z),
            std::vector<XFieldElement>(64, XFieldElement::one()));
  // A constant at its own value: all zeros.
  EXPECT_EQ(Prover::deep_codeword(std::vector<XFieldElement>(64, y), domain, z, y),
            std::vector<XFieldElement>(64, XFieldElement::zero()));
}

TEST(DeepCodeword, IsTheCodewordOfTheQuotientPolynomial) {
  std::mt19937_64 rng(54);
  constexpr std::size_t kLength = 8192;  // several pool tasks
  const ArithmeticDomain domain = coset(kLength);
  std::vector<XFieldElement> coefficients;
  for (int i = 0; i < 100; ++i) coefficients.push_back(sample_xfield_element(rng));
  const Polynomial<XFieldElement> f(coefficients);
  const XFieldElement z = sample_xfield_element(rng);
  const XFieldElement fz = f.evaluate(z);

  // (f - f(z)) / (X - z) by long division.
  coefficients[0] -= fz;
  // Coefficients stand in ascending order, so {-z, 1} is X - z. With f(z) taken off the constant
  // term z is a root of the dividend, and the division must leave no remainder.
  const auto [quotient, remainder] =
      Polynomial<XFieldElement>(coefficients)
          .naive_divide(Polynomial<XFieldElement>({-z, XFieldElement::one()}));
  ASSERT_TRUE(remainder.is_zero());
  const std::vector<XFieldElement> expected = domain.evaluate(quotient);

  const std::vector<XFieldElement> codeword = domain.evaluate(f);
  // Both pool sizes must give the same codeword: how the elements are split into tasks may not
  // show in the result.
  for (const std::size_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    lumera::with_pool_threads(
        threads, [&] { EXPECT_EQ(Prover::deep_codeword(codeword, domain, z, fz), expected); });
  }
}

TEST(DeepCodeword, ViolatedInvariants) {
  const ArithmeticDomain domain = coset(16);
  const std::vector<XFieldElement> short_codeword(15, XFieldElement::one());
  EXPECT_THAT(
      [&] { (void)Prover::deep_codeword(short_codeword, domain, XFieldElement::one(), {}); },
      ThrowsMessage<lumera::Panic>(HasSubstr("the codeword must have the domain's length")));
  // A point on the domain.
  const XFieldElement on_domain(domain.offset * domain.generator.mod_pow_u64(3));
  // The codeword has the domain's 16 entries, so the length check passes and the inversion is
  // reached. The point is the domain's point 3, which makes the denominator x_3 - point zero.
  EXPECT_THAT(
      [&] { (void)Prover::deep_codeword(std::vector<XFieldElement>(16), domain, on_domain, {}); },
      ThrowsMessage<lumera::Panic>(HasSubstr("Cannot invert the zero element")));
}

}  // namespace
}  // namespace orvik_vm::stark

namespace orvik_vm::stark {
namespace {

using config::LdeTraceCaching;
using lumera::math::BFieldElement;
using proof_item::ProofItemKind;

struct ProgramRun {
  proof::Claim claim;
  aet::AlgebraicExecutionTrace trace;
};

// Assembles and runs `code` and returns a claim that matches the trace: the program, the input it
// read and the output it really produced. A program that fails to run panics here, so no test goes
// on with a missing trace.
ProgramRun run_of(const std::string& code, std::vector<BFieldElement> input = {}) {
  const orvik_isa::program::Program program = orvik_isa::test_assembly::assemble(code);
  auto run = vm::VM::trace_execution(program, input, {});
  if (!run) lumera::panic("the test program failed");
  proof::Claim claim = proof::Claim::about_program(program);
  // The input may be moved only now, since `trace_execution` above reads it.
  claim.input = std::move(input);
  claim.output = run->public_output;
  return {std::move(claim), std::move(run->trace)};
}

// A loop of `n` rounds of u32, RAM and sponge work: its processor trace passes 256 rows for n
// from about 12 on.
[[maybe_unused]] std::string loop_program(int n) {
  // The counter stays on top of the stack and `return` is reached only when it equals 0: n = 12
  // gives twelve full rounds and a thirteenth check that leaves the loop. Each block pops what it
  // pushed, so the closing `push -1 add` finds the counter again.
  return "push " + std::to_string(n) +
         " call loop halt "
         "loop: dup 0 push 0 eq skiz return "
         "dup 0 push 3 lt pop 1 dup 0 push 7 xor pop 1 "
         "dup 0 push 50 write_mem 1 pop 1 push 50 read_mem 1 pop 2 "
         "sponge_init push 1 push 2 push 3 push 4 push 5 push 6 push 7 push 8 push 9 push 10 "
         "sponge_absorb sponge_squeeze pop 5 pop 5 "
         "push -1 add recurse";
}

// The tests' verifier's verdict on a proof of `run`'s claim.
void expect_verifies(const ProgramRun& run, const proof::Proof& proof) {
  // The streamed `error()` is evaluated only when the expectation fails, so it is not read from a
  // successful verdict. A failure is recorded without ending the calling test.
  const auto verdict = testing::verifier::verify(run.claim, proof);
  EXPECT_TRUE(verdict.has_value()) << verdict.error();
}

// Default STARK parameters with all 32 seed bytes set to one value, so that repeated calls with
// the same byte give the same proof for the same run.
Prover test_prover(uint8_t seed_byte = 7) {
  Prover prover;
  prover.randomness_seed.fill(seed_byte);
  return prover;
}

// The kind of each item of a proof, read from its layout [L, n, (len, kind, ...)...], with
// the layout's lengths checked on the way.
std::vector<ProofItemKind> item_kinds(const proof::Proof& proof) {
  const std::vector<BFieldElement>& e = proof.elements;
  // L counts the elements after itself, hence size - 1.
  EXPECT_EQ(e.at(0).value(), e.size() - 1);
  const uint64_t n = e.at(1).value();
  std::vector<ProofItemKind> kinds;
  std::size_t at = 2;
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t len = e.at(at).value();
    kinds.push_back(static_cast<ProofItemKind>(e.at(at + 1).value()));
    // `len` covers the kind and the payload but not its own slot. A first item (2, 7, x) starts at
    // 2, has its kind at 3 and x at 4, and the next item starts at 2 + 1 + 2 = 5.
    at += 1 + len;
  }
  // The n items must fill the proof exactly; a leftover element or a wrong length shows here, or
  // as an exception from `at` when the walk runs past the end.
  EXPECT_EQ(at, e.size());
  return kinds;
}

TEST(Prove, ItemKindSequence) {
  struct Case {
    const char* name;
    ProgramRun run;
  };
  std::vector<Case> cases;
  cases.push_back({"halt", run_of("halt")});
#if !defined(VELTOR_SANITIZER_BUILD)
  cases.push_back(
      {"io", run_of("read_io 2 add write_io 1 halt", {BFieldElement(3), BFieldElement(4)})});
  cases.push_back({"loop", run_of(loop_program(12))});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Prover prover = test_prover();
    const auto proof = prover.prove(c.run.claim, c.run.trace, LdeTraceCaching::kNoCache);
    ASSERT_TRUE(proof.has_value()) << proof.error();
    expect_verifies(c.run, *proof);
    // [L, n, 2, 7, log2 of the padded height, ...]
    const uint64_t padded_height = std::bit_ceil(static_cast<uint64_t>(c.run.trace.height()));
    // A power of 2 has as many trailing zero bits as its log2: a trace of 300 rows is padded to
    // 512, and the element is 9.
    EXPECT_EQ(proof->elements.at(4).value(), std::countr_zero(padded_height));

    const auto setup = proof_setup(prover.stark, padded_height);
    ASSERT_TRUE(setup.has_value());
    // Taken from the same parameters and padded height as the proof, so the expected sequence
    // follows the number of FRI rounds instead of fixing it.
    const std::size_t rounds = setup->fri.num_rounds();
    std::vector<ProofItemKind> expected = {
        ProofItemKind::kPaddedHeightLog2,   ProofItemKind::kCommitmentRoot,
        ProofItemKind::kCommitmentRoot,     ProofItemKind::kCommitmentRoot,
        ProofItemKind::kOodMainRow,         ProofItemKind::kOodAuxRow,
        ProofItemKind::kOodMainRow,         ProofItemKind::kOodAuxRow,
        ProofItemKind::kOodQuotientSegments};
    // One root more than there are rounds, and below as many query responses. With 3 rounds the
    // sequence has 9 + 4 + 2 + 4 + 6 = 25 items.
    expected.insert(expected.end(), rounds + 1, ProofItemKind::kCommitmentRoot);
    expected.push_back(ProofItemKind::kFriLastCodeword);
    expected.push_back(ProofItemKind::kFriLastPolynomial);
    expected.insert(expected.end(), rounds + 1, ProofItemKind::kFriQueryResponse);
    for (const ProofItemKind kind :
         {ProofItemKind::kOpenedMainRows, ProofItemKind::kAuthDigests,
          ProofItemKind::kOpenedAuxRows, ProofItemKind::kAuthDigests,
          ProofItemKind::kOpenedQuotientSegments, ProofItemKind::kAuthDigests}) {
      expected.push_back(kind);
    }
    EXPECT_EQ(item_kinds(*proof), expected);
  }
}

TEST(Prove, SameProofForEveryCachingModeAndPoolSize) {
#if defined(VELTOR_SANITIZER_BUILD)
  const ProgramRun run = run_of("push 1 push 2 add pop 1 halt");
#else
  const ProgramRun run = run_of(loop_program(12));
#endif
  const Prover prover = test_prover();
  // The optional gives the lambda something to assign to that starts out empty.
  // `reference->has_value()` therefore asks whether proving succeeded, and `**reference` is the
  // proof itself.
  std::optional<tl::expected<proof::Proof, ProvingError>> reference;
  lumera::with_pool_threads(
      1, [&] { reference = prover.prove(run.claim, run.trace, LdeTraceCaching::kNoCache); });
  ASSERT_TRUE(reference->has_value()) << reference->error();
  expect_verifies(run, **reference);

  struct Case {
    std::size_t threads;
    std::optional<LdeTraceCaching> main, aux;
  };
  constexpr auto kCache = LdeTraceCaching::kCache;
  // The sanitizer build drops the rows that use this constant, which would otherwise raise an
  // unused-variable warning.
  [[maybe_unused]] constexpr auto kNoCache = LdeTraceCaching::kNoCache;
  const Case kCases[] = {
#if !defined(VELTOR_SANITIZER_BUILD)
    {1, kCache, kCache},
    {8, kNoCache, kNoCache},
    {8, kCache, kNoCache},
    {8, kNoCache, kCache},
#endif
    {8, kCache, kCache},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.threads << " threads, main cached " << (c.main == kCache)
                                      << ", aux cached " << (c.aux == kCache));
    std::optional<tl::expected<proof::Proof, ProvingError>> proof;
    lumera::with_pool_threads(c.threads,
                              [&] { proof = prover.prove(run.claim, run.trace, c.main, c.aux); });
    ASSERT_TRUE(proof->has_value()) << proof->error();
    // The reference was put to the verifier above, so equality is enough here and the other proofs
    // are not verified again.
    EXPECT_TRUE(**proof == **reference);
  }
}

// Pinned digests of the proofs of fixed runs with a fixed seed: a change to how the prover holds
// or releases its buffers must leave every proof as it was.
TEST(Prove, FixedSeedGivesThePinnedProof) {
  struct Case {
    const char* name;
    ProgramRun run;
    const char* digest;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"halt", run_of("halt"),
       "dfe7377d92db0b3f985fc2da203c9af07b894fd185e363e67de23a84764c4272ab1d57b64489de30"});
#if !defined(VELTOR_SANITIZER_BUILD)
  cases.push_back(
      {"loop", run_of(loop_program(12)),
       "be6f62d99fc31cdd46fb633f3c32d8bb6f49ca0190ae52260bcfff9867c3408cc1835c01ab6dfb24"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The digests belong to the default seed byte and to these exact programs: changing
    // `test_prover`, `loop_program` or its argument changes the proofs and calls for new digests.
    const auto proof = test_prover().prove(c.run.claim, c.run.trace, LdeTraceCaching::kNoCache);
    ASSERT_TRUE(proof.has_value()) << proof.error();
    expect_verifies(c.run, *proof);
    // The hash runs over every element, the leading length included, so a change in any single one
    // shows.
    EXPECT_EQ(lumera::tip5::Tip5::hash_varlen(proof->elements).to_hex(), c.digest);
  }
}

TEST(Prove, TheSeedAloneChangesTheProof) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "three more proofs";
#endif
  const ProgramRun run = run_of("halt");
  const auto a = test_prover(1).prove(run.claim, run.trace, LdeTraceCaching::kNoCache);
  const auto b = test_prover(2).prove(run.claim, run.trace, LdeTraceCaching::kNoCache);
  ASSERT_TRUE(a.has_value() && b.has_value());
  expect_verifies(run, *a);
  expect_verifies(run, *b);
  EXPECT_FALSE(*a == *b);
  // The claim's public output is not compared with the run's.
  proof::Claim wrong = run.claim;
  // `halt` writes nothing, so its true output is empty and {5} is a false claim. Proving still
  // succeeds; it is the verifier that has to refuse the result.
  wrong.output = {BFieldElement(5)};
  const auto unsound = test_prover(1).prove(wrong, run.trace, LdeTraceCaching::kNoCache);
  ASSERT_TRUE(unsound.has_value());
  EXPECT_FALSE(testing::verifier::verify(wrong, *unsound).has_value());
}

TEST(Prove, RefusedFriParametersEndTheProofFirst) {
  const ProgramRun run = run_of("halt");
  struct Case {
    uint64_t expansion_factor;
    const char* text;
  };
  // Factor 3 gives a length of 3 * 512 = 1536, which is not a power of 2. Factor 1 would keep the
  // length a power of 2 and is refused by the check on the factor itself.
  const Case kCases[] = {{3, "the domain's length must be a power of 2 but was 1536"},
                         {1, "the expansion factor must be greater than 1"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expansion_factor);
    Prover prover = test_prover();
    prover.stark.fri_expansion_factor = c.expansion_factor;
    const auto proof = prover.prove(run.claim, run.trace, LdeTraceCaching::kNoCache);
    ASSERT_FALSE(proof.has_value());
    // The whole text is compared, so the first case also pins the length derived from the padded
    // height of `halt`.
    EXPECT_EQ(proof.error().to_string(), c.text);
  }
}

}  // namespace
}  // namespace orvik_vm::stark
