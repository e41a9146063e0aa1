/*
 * Runs small assembly programs on the VM to pin down the word order at its boundary and the way a
 * run reports failure. Digests are followed from the initial stack, through standard input and
 * into the public output. Secret tokens and RAM are checked by a program that combines one word of
 * each.
 */
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"

#include <gtest/gtest.h>

#include <vector>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::boundary {
namespace {

using oasm_lib::assembly::code;
using oasm_lib::traits::basic_snippet::failed_assertion_id;
using orvik_isa::program::Program;

TEST(BoundaryTest, OwnDigestIsReadFromTheDeepestWordsElementZeroOnTop) {
  // Each dup 15 lifts the stack by one, so the next one reaches the word above the last. The
  // copies are elements 4, 3, 2, 1, 0 in turn, and write_io 5 writes from the top, element 0
  // first.
  const Program program(code("dup 15 dup 15 dup 15 dup 15 dup 15 write_io 5 halt"));
  const auto output = run(program, {}, {});
  ASSERT_TRUE(output.has_value());
  const Digest own = program.hash();
  EXPECT_EQ(*output, std::vector<BFieldElement>(own.values.begin(), own.values.end()));
}

TEST(BoundaryTest, DigestsTravelReversedOnStandardInputAndNaturalInTheOutput) {
  const Digest d{{BFieldElement(10), BFieldElement(11), BFieldElement(12), BFieldElement(13),
                  BFieldElement(14)}};
  EXPECT_EQ(digest_to_standard_input(d),
            (std::vector<BFieldElement>{BFieldElement(14), BFieldElement(13), BFieldElement(12),
                                        BFieldElement(11), BFieldElement(10)}));
  // read_io 5 leaves element 0 on top: comparing it against push 10 succeeds only reversed.
  const Program check(code("read_io 5 push 10 eq assert pop 4 halt"));
  EXPECT_TRUE(run(check, digest_to_standard_input(d), {}).has_value());
  // Natural order leaves 14 on top, so eq yields 0 and the assert stops the run.
  const auto natural = run(check, {d.values.begin(), d.values.end()}, {});
  ASSERT_FALSE(natural.has_value());
  // The assert in this program carries no error_id, hence a failure without an id.
  EXPECT_FALSE(failed_assertion_id(natural.error()).has_value());

  const Program echo(code("read_io 5 write_io 5 halt"));
  const auto output = run(echo, digest_to_standard_input(d), {});
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(*output, std::vector<BFieldElement>(d.values.begin(), d.values.end()));
}

TEST(BoundaryTest, TypeScriptStandardInputIsThreeReversedDigests) {
  Digest k, i, o;
  for (uint64_t j = 0; j < Digest::kLen; ++j) {
    k.values[j] = BFieldElement(j);
    i.values[j] = BFieldElement(10 + j);
    o.values[j] = BFieldElement(20 + j);
  }
  std::vector<BFieldElement> expected;
  for (uint64_t base : {0, 10, 20}) {
    // Testing before the decrement lets the unsigned counter run from 4 to 0 and stop: base 10
    // gives 14 down to 10.
    for (uint64_t j = Digest::kLen; j-- > 0;) expected.push_back(BFieldElement(base + j));
  }
  EXPECT_EQ(type_script_standard_input(k, i, o), expected);
}

TEST(BoundaryTest, RunReportsTheFailedAssertionsErrorIdAndReadsSecretInput) {
  const auto failed = run(Program(code("push 0 assert error_id 1000031 halt")), {}, {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed_assertion_id(failed.error()), 1'000'031);

  orvik_vm::vm::NonDeterminism nd;
  nd.individual_tokens = {BFieldElement(3)};
  nd.ram[BFieldElement(0)] = BFieldElement(4);
  // divine pushes 3, read_mem puts the 4 below its moved pointer, pop drops that pointer, and add
  // leaves 7.
  const auto output =
      run(Program(code("divine 1 push 0 read_mem 1 pop 1 add write_io 1 halt")), {}, nd);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(*output, std::vector<BFieldElement>{BFieldElement(7)});
}

}  // namespace
}  // namespace veltor_cash::protocol::proof_abstractions::oasm::boundary
