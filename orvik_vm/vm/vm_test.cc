/*
 * Runs short assembled programs through the VM and compares the recorded tables, outputs and
 * errors with values worked out by hand or by a small model. Small helpers assemble the text, run
 * it and flatten a table column into plain integers. Other tests build a VMState themselves, so
 * that they can change its stack, memory or instruction pointer before stepping it or asking it
 * for a single processor row. Columns are addressed by bare index throughout, so a change in
 * column order has to be carried into the numbers here. The last test generates random programs
 * and replays their underflow and memory entries against maps.
 */
#include "orvik_vm/vm/vm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <random>

#include "lumera/panic.h"
#include "orvik_isa/testing/assemble.h"

namespace orvik_vm::vm {
namespace {

using orvik_isa::op_stack::UnderflowIO;
using orvik_isa::test_assembly::assemble;
using ::testing::ElementsAre;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

std::vector<uint64_t> column(const aet::Table& table, std::size_t c) {
  std::vector<uint64_t> out;
  for (std::size_t r = 0; r < table.n_rows(); ++r) out.push_back(table.at(r, c).value());
  return out;
}

TracedRun run_ok(std::string_view text, std::vector<BFieldElement> input = {},
                 NonDeterminism non_determinism = {}) {
  auto run = VM::trace_execution(assemble(text), std::move(input), std::move(non_determinism));
  if (!run) ADD_FAILURE() << run.error().to_string();
  return std::move(*run);
}

VMError run_error(std::string_view text) {
  auto run = VM::trace_execution(assemble(text), {}, {});
  EXPECT_FALSE(run.has_value());
  return std::move(run.error());
}

// Keeps the operational stack entries of one step, in the order they were recorded, and drops the
// other kinds of co-processor call.
std::vector<OpStackEntry> op_stack_entries(const CoProcessorCalls& calls) {
  std::vector<OpStackEntry> out;
  for (const CoProcessorCall& c : calls) {
    if (const auto* e = std::get_if<OpStackCall>(&c)) out.push_back(e->entry);
  }
  return out;
}

TEST(TraceExecution, AddAndWrite) {
  const TracedRun run = run_ok("push 10 push 20 add write_io 1 halt");
  EXPECT_THAT(run.public_output, ElementsAre(b(30)));
  const aet::Table& rows = run.trace.processor_trace;
  ASSERT_EQ(rows.n_rows(), 5u);
  EXPECT_THAT(column(rows, 0), ElementsAre(0, 1, 2, 3, 4));
  // An instruction with an argument takes two words, so the addresses are 0, 2, 4, 5 and 7, and
  // the argument words at 1, 3 and 6 never appear as an instruction pointer.
  EXPECT_THAT(column(rows, 2), ElementsAre(0, 2, 4, 5, 7));
  EXPECT_THAT(column(rows, 3), ElementsAre(1, 1, 42, 19, 0));      // ci
  // nia is the word after the current opcode, whether argument or next instruction: 10 and 20 for
  // the pushes, 19 for add because write_io follows it.
  EXPECT_THAT(column(rows, 4), ElementsAre(10, 20, 19, 1, 1));     // nia; halt is last
  // Each row shows the state before its instruction runs, so the first push is recorded at 16 and
  // its effect shows up one row later.
  EXPECT_THAT(column(rows, 31), ElementsAre(16, 17, 18, 17, 16));  // osp
  EXPECT_THAT(column(rows, 15), ElementsAre(0, 10, 20, 30, 0));    // st0
  // One counter per program word: the five opcode addresses are each looked up once, and the
  // argument words at 1, 3 and 6 stay at 0.
  EXPECT_THAT(run.trace.instruction_multiplicities, ElementsAre(1, 0, 1, 0, 1, 1, 0, 1));
  // The four underflow entries: two writes at 16 and 17, two reads back.
  EXPECT_THAT(column(run.trace.op_stack_underflow_trace, 1), ElementsAre(0, 0, 1, 1));
  // The pointer is the smaller of the stack heights before and after the move: 16 to 17 writes at
  // 16, and add, going from 18 to 17, reads at 17.
  EXPECT_THAT(column(run.trace.op_stack_underflow_trace, 2), ElementsAre(16, 17, 17, 16));
  EXPECT_THAT(column(run.trace.op_stack_underflow_trace, 0), ElementsAre(0, 1, 2, 3));
}

TEST(TraceExecution, HaltAlone) {
  const TracedRun run = run_ok("halt");
  EXPECT_TRUE(run.public_output.empty());
  // The one-word program pads to a single chunk, and one permutation takes six rows: the starting
  // state and the state after each of five rounds.
  EXPECT_EQ(run.trace.program_hash_trace.n_rows(), 6u);
  EXPECT_EQ(run.trace.processor_trace.n_rows(), 1u);
  // One permutation makes 80 limb lookups; equal limbs share an entry, so the number of distinct
  // entries can be lower but not higher.
  EXPECT_LE(run.trace.cascade_multiplicities.size(), 80u);
  EXPECT_EQ(run.trace.height(), 256u);
  EXPECT_EQ(run.trace.processor_trace.at(0, 4).value(), 1u);  // nia of the last instruction
}

TEST(TraceExecution, AlreadyHaltingStateRecordsOnlyTheProgramHash) {
  VMState state(assemble("halt"), {}, {});
  // Set before the run starts, so the loop has nothing to execute, while the program hash is
  // recorded regardless of execution.
  state.halting = true;
  auto run = VM::trace_execution_of_state(std::move(state));
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->trace.processor_trace.n_rows(), 0u);
  EXPECT_EQ(run->trace.program_hash_trace.n_rows(), 6u);
}

TEST(TraceExecution, Failures) {
  struct Case {
    std::string_view text;
    std::string message;
    std::size_t ip;
    uint32_t clock;
  };
  // ip and clock locate the failing instruction. In the last case the pushes sit at 0, 2 and 4 and
  // skiz at 6; skiz pops the 1, which is not zero, so assert at 7 is not skipped and fails on the
  // 0 below after four completed steps. In the first case push moves the pointer to 2, just past
  // the two-word program.
  const Case kCases[] = {
      {"push 1", "instruction pointer points outside of program", 2, 1},
      {"pop 1 halt", "operational stack is too shallow", 0, 0},
      {"push 0 assert halt", "assertion failed: expected 1, got 0", 2, 1},
      {"push 0 push 0 push 1 skiz assert", "assertion failed: expected 1, got 0", 7, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const VMError error = run_error(c.text);
    EXPECT_EQ(error.source.to_string(), c.message);
    EXPECT_EQ(error.vm_state->instruction_pointer, c.ip);
    EXPECT_EQ(error.vm_state->cycle_count, c.clock);
  }
  // The state inside the error is the state before the failing step.
  const VMState fresh(assemble("pop 1 halt"), {}, {});
  EXPECT_TRUE(*run_error("pop 1 halt").vm_state == fresh);
}

// The row limit: a run that halts within it is the unbounded run; one that would record more
// rows stops after exactly the limit, also a run that never halts.
TEST(TraceExecution, ProcessorRowLimit) {
  // Five rows: push, push, add, write_io, halt.
  const std::string_view five_rows = "push 10 push 20 add write_io 1 halt";
  const TracedRun unbounded = run_ok(five_rows);
  // 5 is the boundary: a run that needs exactly as many rows as the limit still counts as
  // finished.
  for (const std::size_t limit : {5, 6, 1000}) {
    SCOPED_TRACE(limit);
    auto run = VM::trace_execution_of_state_within(VMState(assemble(five_rows), {}, {}), limit);
    ASSERT_TRUE(run.has_value());
    ASSERT_TRUE(run->has_value());
    EXPECT_EQ((*run)->final_state.public_output, unbounded.public_output);
    EXPECT_EQ(column((*run)->trace.processor_trace, 15),
              column(unbounded.trace.processor_trace, 15));
  }
  // Running out of rows is not an error: the outer result holds a value and the optional inside it
  // is empty. Callers have to check both layers.
  for (const std::size_t limit : {0, 1, 4}) {
    SCOPED_TRACE(limit);
    auto run = VM::trace_execution_of_state_within(VMState(assemble(five_rows), {}, {}), limit);
    ASSERT_TRUE(run.has_value());
    EXPECT_FALSE(run->has_value());
  }
  // recurse jumps back to the destination of the current call, which is recurse itself, so only
  // the limit ends this run.
  auto forever =
      VM::trace_execution_of_state_within(VMState(assemble("call l halt l: recurse"), {}, {}), 300);
  ASSERT_TRUE(forever.has_value());
  EXPECT_FALSE(forever->has_value());
  // An error within the limit is still the error.
  auto failing =
      VM::trace_execution_of_state_within(VMState(assemble("push 0 assert halt"), {}, {}), 300);
  ASSERT_FALSE(failing.has_value());
  EXPECT_EQ(failing.error().source.to_string(), "assertion failed: expected 1, got 0");
}

TEST(TraceExecution, OperationalStackEntriesOfDeepStacks) {
  VMState state(assemble("push 5 dup 0 pop 1 pick 3 place 3 halt"), {}, {});
  ASSERT_TRUE(state.step().has_value());  // 17 words
  // The deepest of the 16 words held in registers. The next growth of the stack pushes it out to
  // underflow memory, so it has to be read before dup runs.
  const BFieldElement st15 = state.op_stack.peek_at(15);

  const StepResult dup = state.step();
  ASSERT_TRUE(dup.has_value());
  EXPECT_THAT(op_stack_entries(*dup),
              ElementsAre(OpStackEntry{1, b(17), UnderflowIO::write(st15)}));
  const StepResult pop = state.step();
  ASSERT_TRUE(pop.has_value());
  // The same word comes back from the pointer it was written to: dup went from 17 to 18 words and
  // pop returns to 17, so both entries carry 17.
  EXPECT_THAT(op_stack_entries(*pop), ElementsAre(OpStackEntry{2, b(17), UnderflowIO::read(st15)}));

  // Both instructions only reorder words within the top 16, so the height stays the same and
  // nothing crosses into underflow memory.
  for (const char* name : {"pick", "place"}) {
    SCOPED_TRACE(name);
    const StepResult step = state.step();
    ASSERT_TRUE(step.has_value());
    EXPECT_TRUE(op_stack_entries(*step).empty());
    EXPECT_EQ(state.op_stack.len(), 17u);
  }
}

TEST(TraceExecution, HashingProgramRecordsRowsAndLookups) {
  // The five pushes raise the stack to 21 words because hash takes ten and returns five, which
  // brings it back to 16.
  const TracedRun run = run_ok(
      "push 1 push 2 push 3 push 4 push 5 hash sponge_init sponge_squeeze sponge_absorb "
      "halt");
  EXPECT_EQ(run.trace.hash_trace.n_rows(), 6u);
  // sponge_init takes one row as it runs no permutation; squeeze and absorb take six each.
  EXPECT_EQ(run.trace.sponge_trace.n_rows(), 1u + 6u + 6u);
  EXPECT_THAT(column(run.trace.sponge_trace, 1),
              ElementsAre(40, 56, 56, 56, 56, 56, 56, 34, 34, 34, 34, 34, 34));
  uint64_t lookups = 0;
  for (const auto& [limb, count] : run.trace.cascade_multiplicities.entries()) lookups += count;
  // 15 program words pad to two chunks; then hash, squeeze and absorb.
  EXPECT_EQ(run.trace.program_hash_trace.n_rows(), 12u);
  EXPECT_EQ(lookups, 80u * (2 + 3));
}

TEST(ProcessorRow, HelperVariables) {
  // skiz before call (opcode 49 = 0b0110001): hv1..hv5 = 1, 0, 2, 1, 0; hv0 = inv0(st0).
  VMState skiz(assemble("skiz call f f: halt"), {}, {});
  // hv1 is the lowest bit of the next opcode and hv2 to hv5 are the following bit pairs: 49 = 1 +
  // 2*0 + 8*2 + 32*1 + 128*0.
  ProcessorRow row = skiz.to_processor_row();
  EXPECT_EQ(row[4].value(), 49u);
  EXPECT_THAT(std::vector<uint64_t>({row[33].value(), row[34].value(), row[35].value(),
                                     row[36].value(), row[37].value()}),
              ElementsAre(1, 0, 2, 1, 0));
  EXPECT_TRUE(row[32].is_zero());
  skiz.op_stack.at(0) = b(2);
  EXPECT_EQ(skiz.to_processor_row()[32], b(2).inverse());

  struct Case {
    std::string_view text;
    std::vector<uint64_t> top;
    std::array<uint64_t, 6> hv;
  };
  const uint64_t kP = BFieldElement::kP;
  // The row is computed without executing the instruction, so pop 5 can be examined on a stack of
  // 16 words. Arguments are split into bits, lowest first: 10 gives 0, 1, 0, 1. For
  // recurse_or_return, hv0 is the inverse of st6 - st5 = 2 - 3 = -1, which is kP - 1.
  const Case kCases[] = {
      {"pop 5 halt", {}, {1, 0, 1, 0, 0, 0}},
      {"swap 10 halt", {}, {0, 1, 0, 1, 0, 0}},
      {"split halt", {uint64_t{7} << 32}, {0, 0, 0, 0, 0, 0}},                  // lo = 0
      {"split halt", {(uint64_t{0xFFFF'FFFF} << 32) | 1}, {0, 0, 0, 0, 0, 0}},  // hi = 2^32 - 1
      {"eq halt", {5, 5}, {0, 0, 0, 0, 0, 0}},
      {"eq halt", {5, 6}, {1, 0, 0, 0, 0, 0}},  // 1 / (6 - 5)
      {"recurse_or_return halt", {0, 0, 0, 0, 0, 3, 2}, {kP - 1, 0, 0, 0, 0, 0}},
      {"add halt", {5, 6}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    VMState state(assemble(c.text), {}, {});
    for (std::size_t i = 0; i < c.top.size(); ++i) state.op_stack.at(i) = b(c.top[i]);
    const ProcessorRow r = state.to_processor_row();
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(r[32 + k].value(), c.hv[k]) << "hv" << k;
  }
}

TEST(ProcessorRow, MemoryHelperVariables) {
  NonDeterminism nd;
  // The value at address a is 1000 + a, so an expected helper value shows which address it came
  // from.
  for (uint64_t a = 0; a < 40; ++a) nd.ram[b(a)] = b(1000 + a);
  nd.digests = {lumera::tip5::Digest{{b(1), b(2), b(3), b(4), b(5)}}};
  struct Case {
    std::string_view text;
    std::vector<uint64_t> top;
    std::array<uint64_t, 6> hv;
  };
  // sponge_absorb_mem at 10 exposes only the last six of its ten words, from 14 to 19. The Merkle
  // steps put the sibling digest in hv0 to hv4 and the parity of the node index st5 in hv5: 7
  // gives 1, 6 gives 0. xx_dot_step reads three words from each pointer, xb_dot_step one from the
  // first and three from the second.
  const Case kCases[] = {
      {"sponge_absorb_mem halt", {10}, {1014, 1015, 1016, 1017, 1018, 1019}},
      {"merkle_step halt", {0, 0, 0, 0, 0, 7}, {1, 2, 3, 4, 5, 1}},
      {"merkle_step_mem halt", {0, 0, 0, 0, 0, 6, 0, 20}, {1020, 1021, 1022, 1023, 1024, 0}},
      {"xx_dot_step halt", {3, 30}, {1003, 1004, 1005, 1030, 1031, 1032}},
      {"xb_dot_step halt", {3, 30}, {1003, 1030, 1031, 1032, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    VMState state(assemble(c.text), {}, nd);
    for (std::size_t i = 0; i < c.top.size(); ++i) state.op_stack.at(i) = b(c.top[i]);
    const ProcessorRow r = state.to_processor_row();
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(r[32 + k].value(), c.hv[k]) << "hv" << k;
    // Building the row looks at memory ahead of the step, and must not leave RAM calls behind for
    // accesses that have not been executed.
    EXPECT_TRUE(state.ram_calls.empty());
  }
}

TEST(ProcessorRow, OutsideTheProgramAndTooShallow) {
  VMState state(assemble("push 1 halt"), {}, {});
  // The program has three words, so address 9 has no instruction; the row then shows nop (8 =
  // 0b0001000, hence ib3) and a nia of 0.
  state.instruction_pointer = 9;
  const ProcessorRow row = state.to_processor_row();
  EXPECT_EQ(row[2].value(), 9u);
  EXPECT_EQ(row[3].value(), 8u);  // nop
  EXPECT_EQ(row[4].value(), 0u);
  EXPECT_EQ(row[8].value(), 1u);  // ib3 of nop
  // Removes a word directly from the container, leaving 15, one fewer than the row's 16 stack
  // registers need.
  state.op_stack.stack.pop_back();
  EXPECT_THAT([&] { (void)state.to_processor_row(); },
              ::testing::ThrowsMessage<lumera::Panic>(::testing::StrEq(
                  "unrecoverable internal error: Orvik VM's stack is too shallow")));
}

TEST(TraceExecution, JumpStackColumns) {
  const TracedRun run = run_ok("call f halt f: call g return g: return");
  const aet::Table& rows = run.trace.processor_trace;
  EXPECT_THAT(column(rows, 2), ElementsAre(0, 3, 6, 5, 2));
  // The top of the jump stack pairs the return address with the call target: call f at 0 gives (2,
  // 3) and call g at 3 gives (5, 6). With an empty jump stack both columns are 0.
  EXPECT_THAT(column(rows, 12), ElementsAre(0, 1, 2, 1, 0));  // jsp
  EXPECT_THAT(column(rows, 13), ElementsAre(0, 2, 5, 2, 0));  // jso
  EXPECT_THAT(column(rows, 14), ElementsAre(0, 3, 6, 3, 0));  // jsd
}

}  // namespace
}  // namespace orvik_vm::vm

namespace orvik_vm::vm {
namespace {

// A random straight-line program of stack, memory, u32 and hashing instructions that never
// takes the stack below 16 words, ending in halt.
std::string random_program(std::mt19937_64& rng, std::size_t length) {
  std::string text = "push 0 push 0 push 0 push 0 push 0 ";
  // The 16 initial words plus the five pushes above. This must track the real height exactly,
  // since the guards below rely on it to keep the program from failing.
  int64_t height = 21;
  for (std::size_t i = 0; i < length; ++i) {
    const int n = 1 + static_cast<int>(rng() % 5);
    const int r = static_cast<int>(rng() % 16);
    switch (rng() % 12) {
      case 0:
        text += fmt::format("push {} ", rng() % 1000);
        height += 1;
        break;
      case 1:
        // The comma operator keeps the text and the height under one condition. When the guard
        // fails nothing is emitted, so a program can have fewer than length steps.
        if (height - n >= 16) text += fmt::format("pop {} ", n), height -= n;
        break;
      case 2:
        text += fmt::format("dup {} ", r);
        height += 1;
        break;
      case 3: text += fmt::format("swap {} ", r); break;
      case 4: text += fmt::format("pick {} ", r); break;
      case 5: text += fmt::format("place {} ", r); break;
      case 6:
        text += fmt::format("divine {} ", n);
        height += n;
        break;
      case 7:
        if (height - n >= 16) text += fmt::format("write_io {} ", n), height -= n;
        break;
      case 8:
        if (height - 5 >= 16) text += "hash ", height -= 5;
        break;
      case 9:  // a memory round trip through an address of its own
        text += fmt::format("push {} read_mem {} pop 1 ", rng() % 8, n);
        // The pushed address is removed by the final pop, so only the n words read remain.
        height += n;
        break;
      case 10:
        if (height - n - 1 >= 16) {
          text += fmt::format("push {} write_mem {} pop 1 ", rng() % 8, n);
          height -= n;
        }
        break;
      case 11:
        text += "split ";
        height += 1;
        break;
    }
  }
  return text + "halt";
}

TEST(TraceExecution, UnderflowAndMemoryTracesAreConsistent) {
  // The fixed seed makes the same 40 programs on each run, so a reported trial number can be
  // reproduced.
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const std::string text = random_program(rng, 60);
    NonDeterminism nd;
    // divine takes at most 5 words in each of 60 rounds, 300 in total, so 400 tokens cannot run
    // out.
    for (int i = 0; i < 400; ++i) nd.individual_tokens.push_back(b(rng() % 5000));
    nd.ram[b(3)] = b(33);
    auto run = VM::trace_execution(assemble(text), {}, nd);
    ASSERT_TRUE(run.has_value()) << text << "\n" << run.error().to_string();
    const aet::AlgebraicExecutionTrace& trace = run->trace;

    // The underflow memory: a read at pointer p yields the word last written at p; the
    // entries of one step are as many as its change of the stack pointer.
    std::map<uint64_t, uint64_t> underflow;
    std::vector<int64_t> net_per_clock(trace.processor_trace.n_rows(), 0);
    const aet::Table& os = trace.op_stack_underflow_trace;
    // Row order is taken as time order in this replay, so the table has to list entries as they
    // happened.
    for (std::size_t r = 0; r < os.n_rows(); ++r) {
      const uint64_t clock = os.at(r, 0).value(), pointer = os.at(r, 2).value(),
                     value = os.at(r, 3).value();
      ASSERT_GE(pointer, 16u);
      if (os.at(r, 1).is_one()) {
        ASSERT_TRUE(underflow.contains(pointer)) << "read before write at " << pointer;
        EXPECT_EQ(underflow[pointer], value);
        // Erasing makes a second read of the same word fail and allows the pointer to be written
        // again; a write onto a word not yet read back fails below.
        underflow.erase(pointer);
        --net_per_clock.at(clock);
      } else {
        EXPECT_FALSE(underflow.contains(pointer));
        underflow[pointer] = value;
        ++net_per_clock.at(clock);
      }
    }
    const aet::Table& p = trace.processor_trace;
    // Row r holds the state before step r, so the effect of that step is the difference to row r +
    // 1. The last row has no successor and is left out.
    for (std::size_t r = 0; r + 1 < p.n_rows(); ++r) {
      const int64_t osp_change =
          static_cast<int64_t>(p.at(r + 1, 31).value()) - static_cast<int64_t>(p.at(r, 31).value());
      EXPECT_EQ(osp_change, net_per_clock[r]) << "clock " << r;
    }

    // Memory: a read yields the last write, else the initial memory, else 0.
    std::map<uint64_t, uint64_t> memory = {{3, 33}};
    const aet::Table& ram = trace.ram_trace;
    for (std::size_t r = 0; r < ram.n_rows(); ++r) {
      const uint64_t pointer = ram.at(r, 2).value(), value = ram.at(r, 3).value();
      if (ram.at(r, 1).is_one()) {
        EXPECT_EQ(memory.contains(pointer) ? memory[pointer] : 0, value);
      } else {
        memory[pointer] = value;
      }
    }
  }
}

}  // namespace
}  // namespace orvik_vm::vm
