// Proofs of real runs, checked by the tests' verifier: programs chosen for coverage verify,
// and a proof with any item changed, a claim with another output and a claim about another
// program are rejected.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/config/config.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/proof/proof.h"
#include "orvik_vm/stark/prover.h"
#include "orvik_vm/stark/stark.h"
#include "orvik_vm/table/testing/honest_runs.h"
#include "orvik_vm/testing/verifier/verifier.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::testing::verifier {
namespace {

using config::LdeTraceCaching;
using lumera::math::BFieldElement;
using proof::Claim;
using proof::Proof;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

// A program to prove, as assembly text with the public input it runs on. Secret input has no field
// here because prove() gives the same secrets() to each run.
struct Program {
  std::string code;
  std::vector<BFieldElement> input;
};

// What a run leaves for the tests: the claim and proof to hand to verify, and two sizes taken from
// the trace. processor_rows is the processor table's own length, while padded_height rounds the
// height of the whole trace up to a power of two, so a height of 1025 would give 2048.
struct Proven {
  Claim claim;
  Proof proof;
  std::size_t processor_rows = 0;
  std::size_t padded_height = 0;
};

// Secret input for the runs made through prove(). Addresses 0 to 63 hold 1000 to 1063, so a
// program that absorbs from address 0 without writing there first still meets nonzero values.
vm::NonDeterminism secrets() {
  vm::NonDeterminism secret;
  secret.individual_tokens = {b(11), b(12)};
  for (uint64_t a = 0; a < 64; ++a) secret.ram[b(a)] = b(1000 + a);
  secret.digests = {lumera::tip5::Digest{{b(1), b(2), b(3), b(4), b(5)}}};
  return secret;
}

// Takes the claim's output from the run itself, so claim and trace agree by construction. A test
// that needs a mismatch has to change the returned claim or proof, or call the prover directly.
Proven prove(const Program& program, std::optional<LdeTraceCaching> caching = std::nullopt) {
  const auto assembled = orvik_isa::test_assembly::assemble(program.code);
  auto run = vm::VM::trace_execution(assembled, program.input, secrets());
  if (!run) ADD_FAILURE() << run.error().to_string();
  Proven proven;
  proven.claim = Claim::about_program(assembled);
  proven.claim.input = program.input;
  proven.claim.output = run->public_output;
  proven.processor_rows = run->trace.processor_trace.n_rows();
  proven.padded_height = std::bit_ceil(run->trace.height());
  // The seed is fixed so that proving the same run twice can give the same proof; the caching test
  // compares whole proofs and depends on this.
  std::array<uint8_t, 32> seed{};
  seed[0] = 42;
  const stark::Prover prover{stark::Stark{}, seed};
  auto proof = prover.prove(proven.claim, run->trace, caching);
  if (!proof) ADD_FAILURE() << proof.error().to_string();
  proven.proof = std::move(*proof);
  return proven;
}

// Reads the public input twice, adds, and writes two values.
const Program kInputOutput{"read_io 2 add write_io 1 push 7 write_io 1 halt", {b(3), b(4)}};

// The operand pairs are an ordinary one, two zeros, the largest 32-bit value beside 1, and a zero
// beside a nonzero. Results are popped unread, because what is tested is that the work can be
// proven, not the values it yields.
std::string u32_work() {
  std::string code;
  for (const auto& [x, y] : {std::pair{7u, 3u}, {0u, 0u}, {4294967295u, 1u}, {0u, 12u}}) {
    code += fmt::format("push {0} push {1} lt pop 1 push {0} push {1} and pop 1 ", x, y);
    code += fmt::format("push {0} push {1} xor pop 1 push {1} pop_count pop 1 ", x, y);
    code += fmt::format("push {0} push {1} split pop 2 ", x, y);
  }
  return code +
         "push 5 log_2_floor pop 1 push 3 push 0 pow pop 1 push 2 push 10 pow pop 1 "
         "push 9 push 100 div_mod pop 2 halt";
}

const std::string kZeros10 =
    "push 0 push 0 push 0 push 0 push 0 push 0 push 0 push 0 push 0 push 0 ";

// A countdown loop whose processor trace is exactly `rows` long, found by trying loop counts
// and a few leading nops; the processor table then fills the padded height.
Program filling_loop(std::size_t rows) {
  // Each pass of the loop executes four instructions: addi, dup, skiz and recurse, or return in
  // the last pass, where skiz skips recurse. Raising n by one therefore adds four rows, and up to
  // three nops reach the lengths in between. For 1024 rows, n = 255 gives 4 * 255 for the loop
  // plus push, call, pop and halt. Pass at least 36 rows: n is unsigned and must start at 1 or
  // more, since a countdown from 0 steps past zero.
  for (std::size_t nops = 0; nops < 4; ++nops) {
    for (std::size_t n = rows / 4 - 8; n < rows / 4 + 8; ++n) {
      std::string code;
      for (std::size_t i = 0; i < nops; ++i) code += "nop ";
      code +=
          fmt::format("push {} call loop pop 1 halt loop: addi -1 dup 0 skiz recurse return", n);
      auto run = vm::VM::trace_execution(orvik_isa::test_assembly::assemble(code), {}, {});
      if (run && run->trace.processor_trace.n_rows() == rows) return {code, {}};
    }
  }
  // ADD_FAILURE marks the test as failed but lets it go on, so the caller still needs a program
  // that runs.
  ADD_FAILURE() << "no loop fills " << rows << " rows";
  return {"halt", {}};
}

// One proof shared by the tests that change it.
const Proven& input_output_proof() {
  // Proven on the first call and kept for the rest of the process. Callers get a const reference
  // and must copy the claim or proof before changing it.
  static const Proven proven = prove(kInputOutput);
  return proven;
}

TEST(EndToEnd, AProofWithInputAndOutputVerifies) {
  const Proven& small = input_output_proof();
  EXPECT_EQ(small.claim.output, (std::vector<BFieldElement>{b(7), b(7)}));
  const auto verdict = verify(small.claim, small.proof);
  // The streamed operand is evaluated only when the expectation fails, so error() is not called on
  // a successful result.
  EXPECT_TRUE(verdict.has_value()) << verdict.error();
}

TEST(EndToEnd, ProofsOfU32RamAndSpongeWorkVerify) {
#if defined(VELTOR_SANITIZER_BUILD)
  // GTEST_SKIP returns from the test body, so the proofs below are compiled in this build but not
  // run.
  GTEST_SKIP() << "more proofs are for release builds";
#endif
  // From the shortest run, a lone halt, to runs that load one kind of work each. The RAM program
  // writes and reads back addresses 100 and 101, overwrites address 0, which secrets() had preset,
  // and then returns to 100. The last program hashes, then absorbs both from the stack and from
  // RAM.
  const Program programs[] = {
      {"halt", {}},
      {u32_work(), {}},
      {"push 5 push 6 push 100 write_mem 2 pop 1 push 101 read_mem 2 pop 3 "
       "push 7 push 0 write_mem 1 pop 1 push 0 read_mem 1 pop 2 push 100 read_mem 1 pop 2 halt",
       {}},
      {kZeros10 + "hash pop 5 sponge_init " + kZeros10 +
           "sponge_absorb sponge_squeeze pop 5 pop 5 push 0 sponge_absorb_mem sponge_squeeze "
           "pop 5 pop 5 pop 1 halt",
       {}},
  };
  for (const Program& program : programs) {
    SCOPED_TRACE(program.code);
    const Proven proven = prove(program);
    const auto result = verify(proven.claim, proven.proof);
    EXPECT_TRUE(result.has_value()) << result.error();
  }
}

TEST(EndToEnd, AProofOfEveryInstructionVerifies) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "proofs of long runs are for release builds";
#endif
  const Proven proven = prove({table::test_runs::every_instruction(), {b(21), b(22)}});
  // The program is expected to write its two inputs back in reverse order, which ties the claim to
  // values the test chose.
  EXPECT_EQ(proven.claim.output, (std::vector<BFieldElement>{b(22), b(21)}));
  const auto result = verify(proven.claim, proven.proof);
  EXPECT_TRUE(result.has_value()) << result.error();
}

// The prover proves whatever claim it is handed; a claim the run does not bear out gives a
// proof the verifier rejects.
TEST(EndToEnd, AProofOfAClaimTheRunDoesNotBearOutIsRejected) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "more proofs are for release builds";
#endif
  // A claim to prove against a genuine run of kInputOutput on the same input. That program reads
  // two elements and writes 7 twice, so each case departs from the run in one respect: a third
  // input element, a changed second output or a third output.
  struct Case {
    const char* what;
    std::vector<BFieldElement> input;
    std::vector<BFieldElement> output;
  };
  const Case cases[] = {
      {"an input element the run does not read", {b(3), b(4), b(5)}, {b(7), b(7)}},
      {"another output", {b(3), b(4)}, {b(7), b(8)}},
      {"an output the run does not write", {b(3), b(4)}, {b(7), b(7), b(7)}},
  };
  const auto program = orvik_isa::test_assembly::assemble(kInputOutput.code);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = vm::VM::trace_execution(program, c.input, {});
    ASSERT_TRUE(run.has_value());
    // The claim is filled in by hand because prove() would copy the run's real output into it.
    Claim claim = Claim::about_program(program);
    claim.input = c.input;
    claim.output = c.output;
    const stark::Prover prover{stark::Stark{}, {}};
    const auto proof = prover.prove(claim, run->trace);
    // Proving has to succeed here, so that the rejection checked next comes from the verifier and
    // not from a prover that gave up.
    ASSERT_TRUE(proof.has_value());
    EXPECT_FALSE(verify(claim, *proof).has_value());
  }
}

TEST(EndToEnd, AProcessorTraceFillingItsPaddedHeightVerifies) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "a 1024-row proof is for release builds";
#endif
  const Proven proven = prove(filling_loop(1024));
  // Both sizes are needed: the first shows that the loop has the wanted length, the second that
  // rounding the trace height up added nothing, so the processor table has no padding rows.
  EXPECT_EQ(proven.processor_rows, 1024u);
  EXPECT_EQ(proven.padded_height, 1024u);
  const auto result = verify(proven.claim, proven.proof);
  EXPECT_TRUE(result.has_value()) << result.error();
}

TEST(EndToEnd, CachedAndJustInTimeProofsBothVerify) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "two more proofs are for release builds";
#endif
  for (const LdeTraceCaching caching : {LdeTraceCaching::kCache, LdeTraceCaching::kNoCache}) {
    const Proven proven = prove(kInputOutput, caching);
    const auto result = verify(proven.claim, proven.proof);
    EXPECT_TRUE(result.has_value()) << result.error();
    // The shared proof was made with caching left unset, so this compares three ways of proving
    // one run. Caching may change how the prover works but not one element of its proof.
    EXPECT_EQ(proven.proof, input_output_proof().proof);
  }
}

// One element changed in every item of the proof (its kind number, a middle and its last
// element), and in the proof's own two header elements, is rejected: whatever the kind, the
// verifier reads and checks it.
TEST(EndToEnd, AnyChangedElementOfAnyItemIsRejected) {
  const Proven& proven = input_output_proof();
  const auto items = proof_items(proven.proof);
  ASSERT_TRUE(items.has_value()) << items.error();
  // Works on a fresh copy each time, so changes do not add up. Adding one in the field always
  // gives a different element, whatever was there before.
  auto rejected_with_change_at = [&](std::size_t at) {
    Proof changed = proven.proof;
    changed.elements[at] += BFieldElement::one();
    return !verify(proven.claim, changed).has_value();
  };
  EXPECT_TRUE(rejected_with_change_at(0));
  EXPECT_TRUE(rejected_with_change_at(1));
  // The size must cover each payload index that can occur, because the index is used below without
  // a bounds check. The loop at the end needs the same number.
  std::vector<bool> kinds_seen(12, false);
  std::size_t start = 2;  // each item's length, then its encoding
  for (const auto& item : *items) {
    const std::size_t length = proven.proof.elements[start].value();
    kinds_seen[item.payload.index()] = true;
#if defined(VELTOR_SANITIZER_BUILD)
    const std::size_t places[] = {start + length};  // fewer verifications
#else
    // For an item with start = 2 and length = 9, the encoding fills elements 3 to 11, the places
    // are 3, 7 and 11, and the next item starts at 12. With length 1 all three fall on the same
    // element.
    const std::size_t places[] = {start + 1, start + 1 + length / 2, start + length};
#endif
    for (const std::size_t at : places) {
      EXPECT_TRUE(rejected_with_change_at(at))
          << "item kind " << item.payload.index() << ", element " << at;
    }
    start += 1 + length;
  }
  // Ending exactly at the proof's size shows that the walk stayed in step with the items, so the
  // places changed above were the intended ones.
  EXPECT_EQ(start, proven.proof.elements.size());
  // Without this, a kind absent from the proof would go untested unnoticed.
  for (std::size_t kind = 0; kind < 12; ++kind) EXPECT_TRUE(kinds_seen[kind]) << kind;
}

TEST(EndToEnd, AClaimWithAnotherOutputOrInputIsRejected) {
  const Proven& proven = input_output_proof();
  Claim wrong_output = proven.claim;
  wrong_output.output[1] = b(8);
  EXPECT_FALSE(verify(wrong_output, proven.proof).has_value());
  Claim longer_output = proven.claim;
  // An appended zero adds no new nonzero value, so this checks that the number of outputs counts
  // as well as their contents.
  longer_output.output.push_back(b(0));
  EXPECT_FALSE(verify(longer_output, proven.proof).has_value());
  Claim no_output = proven.claim;
  no_output.output.clear();
  EXPECT_FALSE(verify(no_output, proven.proof).has_value());
  Claim wrong_input = proven.claim;
  wrong_input.input[0] = b(4);
  EXPECT_FALSE(verify(wrong_input, proven.proof).has_value());
}

// The proof of one program against the claim of another with the same input and output.
TEST(EndToEnd, AProofDoesNotVerifyAnotherProgramsClaim) {
  const Proven& proven = input_output_proof();
  // The extra nop leaves input and output as they were, so the claims differ only in what
  // about_program derives from the code.
  Claim other = Claim::about_program(
      orvik_isa::test_assembly::assemble("read_io 2 add write_io 1 push 7 write_io 1 nop halt"));
  other.input = proven.claim.input;
  other.output = proven.claim.output;
  EXPECT_FALSE(verify(other, proven.proof).has_value());
}

}  // namespace
}  // namespace orvik_vm::testing::verifier
