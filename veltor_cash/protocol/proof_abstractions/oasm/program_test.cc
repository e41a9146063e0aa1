#include "veltor_cash/protocol/proof_abstractions/oasm/program.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lumera/tip5/tip5.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/hashing/algebraic_hasher/hash_varlen.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "veltor_cash/protocol/proof_abstractions/secret_witness.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::program {
namespace {

using lumera::tip5::Tip5;
using oasm_lib::assembly::code;

// The knobs of a small program: one snippet import, one scratch word, an own subroutine, a
// hint, an assertion with an error id and a constant.
struct Knobs {
  std::string subroutine = "test_program_subroutine";
  std::string hint = "value";
  int64_t error_id = 1'000'999;
  uint64_t constant = 7;
};

struct KnobbedProgram : ConsensusProgram<KnobbedProgram> {
  Knobs knobs;

  [[nodiscard]] LibraryAndCode library_and_code() const {
    Library library;
    const std::string hash_varlen =
        library.import(oasm_lib::hashing::algebraic_hasher::HashVarlen());
    const BFieldElement scratch = library.kmalloc(1).address;
    std::vector<LabelledInstruction> out =
        code("push {} pop 1 call {} push {} hint {} = stack[0] pop 1 push 1 assert error_id {} "
             "halt {}: return dummy_call_site: call {}",
             scratch, knobs.subroutine, knobs.constant, knobs.hint, knobs.error_id,
             knobs.subroutine, hash_varlen);
    for (const auto& body : library.all_external_dependencies()) {
      out.insert(out.end(), body.begin(), body.end());
    }
    return {std::move(library), std::move(out)};
  }
};

// Counts its generations, so that the once-per-process digest can be observed.
std::atomic<int> g_type_script_generations{0};

struct CountingTypeScript : ConsensusProgram<CountingTypeScript> {
  [[nodiscard]] LibraryAndCode library_and_code() const {
    g_type_script_generations.fetch_add(1);
    return {Library(), code("dup 15 dup 15 dup 15 dup 15 dup 15 write_io 5 halt")};
  }
  [[nodiscard]] static Digest hash() { return cached_hash(); }
};

TEST(ConsensusProgramTest, ProgramIsGeneratedAnewAndEqualEachTime) {
  const KnobbedProgram p;
  const Program a = p.program();
  const Program b = p.program();
  EXPECT_EQ(a.instructions, b.instructions);
  EXPECT_EQ(a.address_to_label, b.address_to_label);
  EXPECT_EQ(a.debug_information, b.debug_information);
  // The scratch word of a fresh library: -2, written as "-2".
  EXPECT_EQ(oasm_lib::assembly::render(p.library_and_code().code[0]), "push -2");
}

TEST(ConsensusProgramTest, DigestIgnoresLabelsHintsAndErrorIdsButNotConstants) {
  const auto digest = [](const Knobs& knobs) {
    KnobbedProgram p;
    p.knobs = knobs;
    return p.program().hash();
  };
  const Digest base = digest({});
  EXPECT_EQ(base, Tip5::hash_varlen(KnobbedProgram().program().to_bwords()));
  EXPECT_EQ(digest({.subroutine = "renamed_subroutine"}), base);
  EXPECT_EQ(digest({.hint = "renamed_hint"}), base);
  EXPECT_EQ(digest({.error_id = 1'000'998}), base);
  EXPECT_NE(digest({.constant = 8}), base);
}

TEST(ConsensusProgramTest, HashIsComputedOnceUnderConcurrentFirstUse) {
  constexpr int kThreads = 8;
  std::vector<Digest> seen(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      seen[t] = CountingTypeScript::hash();
    });
  }
  go.store(true);
  for (std::thread& t : threads) t.join();
  const Digest expected = Tip5::hash_varlen(CountingTypeScript().program().to_bwords());
  for (const Digest& d : seen) EXPECT_EQ(d, expected);
  EXPECT_EQ(CountingTypeScript::hash(), expected);
  // One generation for the cache, one for `expected` above.
  EXPECT_EQ(g_type_script_generations.load(), 2);
}

TEST(ConsensusProgramTest, OwnDigestIsReadFromTheDeepestWordsElementZeroOnTop) {
  const Program program = CountingTypeScript().program();
  const auto output = run(program, {}, {});
  ASSERT_TRUE(output.has_value());
  const Digest own = program.hash();
  EXPECT_EQ(*output, std::vector<BFieldElement>(own.values.begin(), own.values.end()));
}

TEST(ConsensusProgramTest, DigestsTravelReversedOnStandardInputAndNaturalInTheOutput) {
  const Digest d{{BFieldElement(10), BFieldElement(11), BFieldElement(12), BFieldElement(13),
                  BFieldElement(14)}};
  EXPECT_EQ(digest_to_standard_input(d),
            (std::vector<BFieldElement>{BFieldElement(14), BFieldElement(13), BFieldElement(12),
                                        BFieldElement(11), BFieldElement(10)}));
  // read_io 5 leaves element 0 on top: comparing it against push 10 succeeds only reversed.
  const Program check(code("read_io 5 push 10 eq assert pop 4 halt"));
  EXPECT_TRUE(run(check, digest_to_standard_input(d), {}).has_value());
  const auto natural = run(check, {d.values.begin(), d.values.end()}, {});
  ASSERT_FALSE(natural.has_value());
  EXPECT_FALSE(oasm_lib::traits::basic_snippet::failed_assertion_id(natural.error()).has_value());

  const Program echo(code("read_io 5 write_io 5 halt"));
  const auto output = run(echo, digest_to_standard_input(d), {});
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(*output, std::vector<BFieldElement>(d.values.begin(), d.values.end()));
}

TEST(ConsensusProgramTest, TypeScriptStandardInputIsThreeReversedDigests) {
  Digest k, i, o;
  for (uint64_t j = 0; j < Digest::kLen; ++j) {
    k.values[j] = BFieldElement(j);
    i.values[j] = BFieldElement(10 + j);
    o.values[j] = BFieldElement(20 + j);
  }
  std::vector<BFieldElement> expected;
  for (uint64_t base : {0, 10, 20}) {
    for (uint64_t j = Digest::kLen; j-- > 0;) expected.push_back(BFieldElement(base + j));
  }
  EXPECT_EQ(type_script_standard_input(k, i, o), expected);
}

TEST(ConsensusProgramTest, RunReportsTheFailedAssertionsErrorId) {
  const auto output = run(Program(code("push 0 assert error_id 1000031 halt")), {}, {});
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(oasm_lib::traits::basic_snippet::failed_assertion_id(output.error()), 1'000'031);
}

// A minimal witness shape satisfies the concept; a shape without `output` does not.
struct MinimalWitness {
  std::vector<BFieldElement> standard_input() const { return {}; }
  std::vector<BFieldElement> output() const { return {}; }
  NonDeterminism nondeterminism() const { return {}; }
  Program program() const { return {}; }
};
struct NoOutputWitness {
  std::vector<BFieldElement> standard_input() const { return {}; }
  NonDeterminism nondeterminism() const { return {}; }
  Program program() const { return {}; }
};
static_assert(SecretWitness<MinimalWitness>);
static_assert(!SecretWitness<NoOutputWitness>);

}  // namespace
}  // namespace veltor_cash::protocol::proof_abstractions::oasm::program
