/*
 * Generates a small sample program from a template and a library, then checks its words, its
 * digest and the digest cache. Sample's fields fill the template, so changing one at a time shows
 * which parts of the code reach the hash. Counted wraps Sample and bumps a shared counter at each
 * generation, which lets the concurrency test see how often the cached digest is computed.
 * SampleWitness is checked at compile time only.
 */
#include "veltor_cash/protocol/proof_abstractions/oasm/program.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "lumera/tip5/tip5.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/veltor/mutator_set/commit.h"
#include "veltor_cash/protocol/proof_abstractions/secret_witness.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::program {
namespace {

using lumera::math::BFieldElement;

// A small program in the shape of the consensus programs: entry code with interpolated
// values, an own subroutine, then the bodies of its imports.
struct Sample {
  std::string subroutine = "sample_subroutine";
  uint64_t constant = 7;
  int64_t error_id = 1000000;
  std::string hint = "x";

  [[nodiscard]] LibraryAndCode library_and_code() const {
    oasm_lib::library::Library library;
    const std::string commit = library.import(oasm_lib::veltor::mutator_set::Commit());
    const auto static_words = library.kmalloc(2);
    // Arguments fill the braces in order, so `subroutine` is passed twice: for its call and for
    // its label after `halt`. The `halt` keeps the entry code from running on into the subroutine.
    std::vector<LabelledInstruction> code = oasm_lib::assembly::code(
        "hint {} = stack[0] push {} push {} call {} call {} assert error_id {} halt "
        "{}: dup 0 pop 1 return",
        hint, constant, static_words.address, subroutine, commit, error_id, subroutine);
    for (const auto& body : library.all_external_dependencies()) {
      code.insert(code.end(), body.begin(), body.end());
    }
    return {std::move(library), std::move(code)};
  }
};

std::atomic<int> g_generations{0};

// A type of its own gives cached_hash a separate static, so the count depends on no other program
// type.
struct Counted {
  [[nodiscard]] LibraryAndCode library_and_code() const {
    ++g_generations;
    return Sample().library_and_code();
  }
};

static_assert(ConsensusProgram<Sample>);

TEST(ConsensusProgram, ProgramIsTheGeneratedCodeAndItsDigestTheHashOfItsWords) {
  const Sample sample;
  const Program first = program(sample);
  EXPECT_EQ(first, program(sample));
  EXPECT_EQ(first, Program(sample.library_and_code().code));
  EXPECT_EQ(program_digest(first), lumera::tip5::Tip5::hash_varlen(first.to_bwords()));
  // push 7, then the address of the two static words that end at -2, in its text form.
  EXPECT_EQ(first.to_bwords()[1], BFieldElement(7));
  EXPECT_EQ(first.to_bwords()[3], BFieldElement(BFieldElement::kP - 3));
}

TEST(ConsensusProgram, WhatChangesTheDigest) {
  const Digest base = program_digest(program(Sample()));
  struct Case {
    const char* name;
    Sample sample;
    bool changes;
  };
  Sample renamed;
  renamed.subroutine = "sample_other";  // sorts nowhere: own subroutines are not library bodies
  Sample other_error;
  other_error.error_id = 1000001;
  Sample other_hint;
  other_hint.hint = "y";
  Sample other_constant;
  other_constant.constant = 8;
  const Case cases[] = {{"label", renamed, false},
                        {"error id", other_error, false},
                        {"type hint", other_hint, false},
                        {"constant", other_constant, true}};
  // Each case differs from `base` in one field. Only the constant is a word of the program, as the
  // argument of `push`: 7 becomes 8 and the digest moves.
  for (const Case& c : cases) {
    EXPECT_EQ(program_digest(program(c.sample)) != base, c.changes) << c.name;
  }
}

TEST(ConsensusProgramConcurrency, CachedHashIsComputedOnceUnderConcurrentFirstUse) {
  std::vector<Digest> digests(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < digests.size(); ++t) {
    // `t` is captured by value because the loop goes on changing it; each thread writes its own
    // slot, so the vector needs no lock.
    threads.emplace_back([&, t] { digests[t] = cached_hash<Counted>(); });
  }
  for (auto& thread : threads) thread.join();
  // The expected digest comes from Sample, not Counted, so computing it leaves the counter alone.
  for (const Digest& d : digests) EXPECT_EQ(d, program_digest(program(Sample())));
  EXPECT_EQ(g_generations.load(), 1);
  // Equal addresses show that both calls return the same static object, not equal copies.
  EXPECT_EQ(&cached_hash<Counted>(), &cached_hash<Counted>());
  EXPECT_EQ(g_generations.load(), 1);
}

struct SampleWitness {
  [[nodiscard]] std::vector<BFieldElement> standard_input() const { return {}; }
  [[nodiscard]] std::vector<BFieldElement> output() const { return {}; }
  [[nodiscard]] orvik_vm::vm::NonDeterminism nondeterminism() const { return {}; }
  // The qualified name is needed: inside this struct, plain `program` finds the member and hides
  // the function template.
  [[nodiscard]] Program program() const { return oasm::program::program(Sample()); }
};
static_assert(SecretWitness<SampleWitness>);

}  // namespace
}  // namespace veltor_cash::protocol::proof_abstractions::oasm::program
