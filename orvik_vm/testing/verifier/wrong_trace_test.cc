// Proofs of wrong traces: the honest trace of a short loop with one entry changed, proven by the
// unchanged prover, is rejected by the tests' verifier. Each changed entry is one that any
// constraint system for the run must pin, so the changed trace is no valid run.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "orvik_air/table/master_table_layout.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/stark/prover.h"
#include "orvik_vm/stark/stark.h"
#include "orvik_vm/testing/verifier/verifier.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::testing::verifier {
namespace {

namespace air = orvik_air::table;
using aet::AlgebraicExecutionTrace;
using lumera::math::BFieldElement;

// After one hash of five pushed zeros, two rounds of a loop that writes its counter to address
// 100 and absorbs addresses 100..109 into the sponge, which brings the counter back onto the
// stack; the pushes take the op stack past 16.
constexpr const char* kLoop =
    "push 0 push 0 push 0 push 0 push 0 hash sponge_init push 2 call loop halt "
    "loop: dup 0 push 100 write_mem 1 pop 1 push 100 sponge_absorb_mem pop 1 "
    "addi -1 dup 0 skiz recurse return";

template <typename Column>
std::size_t col(Column c) {
  return air::local_index(c);
}

// The first row at or after `from` whose `column` holds `value`; the table's height if none.
std::size_t row_where(const aet::Table& table, std::size_t from, std::size_t column,
                      uint64_t value) {
  std::size_t r = from;
  while (r < table.n_rows() && table.at(r, column) != BFieldElement(value)) ++r;
  return r;
}

TEST(WrongTrace, AProofOfAChangedTraceIsRejected) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "proofs of six traces are for release builds";
#endif
  const auto program = orvik_isa::test_assembly::assemble(kLoop);
  auto run = vm::VM::trace_execution(program, {}, {});
  ASSERT_TRUE(run.has_value()) << run.error().to_string();
  proof::Claim claim = proof::Claim::about_program(program);
  claim.output = run->public_output;
  const AlgebraicExecutionTrace& honest = run->trace;
  ASSERT_GT(honest.op_stack_underflow_trace.n_rows(), 0u);
  ASSERT_GT(honest.hash_trace.n_rows(), 0u);
  ASSERT_GT(honest.sponge_trace.n_rows(), 6u);  // two absorptions

  struct Case {
    std::string what;
    std::function<void(AlgebraicExecutionTrace&)> change;
  };
  const Case kCases[] = {
      {"nothing changed", [](AlgebraicExecutionTrace&) {}},
      {"st0 after the third push 100 (the second round's write)",
       [](AlgebraicExecutionTrace& t) {
         aet::Table& p = t.processor_trace;
         const std::size_t ci = col(air::ProcessorMainColumn::CurrentInstruction);
         const std::size_t arg = col(air::ProcessorMainColumn::NextInstructionOrArgument);
         std::vector<std::size_t> pushes;
         for (std::size_t r = 0; r + 1 < p.n_rows(); ++r) {
           if (p.at(r, ci) == BFieldElement(1) && p.at(r, arg) == BFieldElement(100)) {
             pushes.push_back(r);
           }
         }
         ASSERT_EQ(pushes.size(), 4u);
         p.at(pushes[2] + 1, col(air::ProcessorMainColumn::StackRegister0)) += BFieldElement(1);
       }},
      {"an op-stack underflow element",
       [](AlgebraicExecutionTrace& t) {
         aet::Table& o = t.op_stack_underflow_trace;
         o.at(o.n_rows() / 2, col(air::OpStackMainColumn::UnderflowElement)) += BFieldElement(1);
       }},
      {"the value the first absorption reads at address 100",
       [](AlgebraicExecutionTrace& t) {
         aet::Table& ram = t.ram_trace;
         const std::size_t pointer = col(air::RamMainColumn::RamPointer);
         const std::size_t write = row_where(ram, 0, pointer, 100);
         const std::size_t second = row_where(ram, write + 1, pointer, 100);
         ASSERT_LT(second, ram.n_rows());
         ASSERT_EQ(ram.at(second, col(air::RamMainColumn::RamValue)), BFieldElement(2));
         ram.at(second, col(air::RamMainColumn::RamValue)) += BFieldElement(1);
       }},
      {"a state element of the hash in round 2",
       [](AlgebraicExecutionTrace& t) {
         t.hash_trace.at(2, col(air::HashMainColumn::State5)) += BFieldElement(1);
       }},
      {"a state element of the second absorption in round 3",
       [](AlgebraicExecutionTrace& t) {
         aet::Table& s = t.sponge_trace;
         s.at(s.n_rows() - 3, col(air::HashMainColumn::State10)) += BFieldElement(1);
       }},
  };
  const stark::Prover prover{stark::Stark{}, {}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    AlgebraicExecutionTrace changed = honest;
    c.change(changed);
    if (::testing::Test::HasFatalFailure()) return;
    const auto proof = prover.prove(claim, changed);
    ASSERT_TRUE(proof.has_value()) << proof.error().to_string();
    const bool accepted = verify(claim, *proof).has_value();
    EXPECT_EQ(accepted, c.what == "nothing changed");
  }
}

}  // namespace
}  // namespace orvik_vm::testing::verifier
