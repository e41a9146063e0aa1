// The cross-table arguments close on real runs: after fill, pad and extend of the tables,
// every pair of argument columns that one argument ties together ends on equal values, and
// the input and output evaluations end on the claim's terminals.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "lumera/panic.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/table/cascade/cascade_table.h"
#include "orvik_vm/table/hash/hash_table.h"
#include "orvik_vm/table/jump_stack/jump_stack_table.h"
#include "orvik_vm/table/lookup/lookup_table.h"
#include "orvik_vm/table/op_stack/op_stack_table.h"
#include "orvik_vm/table/processor/processor_table.h"
#include "orvik_vm/table/program/program_table.h"
#include "orvik_vm/table/ram/ram_table.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/table/u32/u32_table.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::table {
namespace {

namespace air = orvik_air::table;
using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using orvik_air::challenge_id::ChallengeId;

template <typename Main, typename Aux>
using Tables = test_tables::TableMatrices<Main, Aux>;

// A test case. The name appears in failure messages, and the input is kept as plain integers that
// are turned into field elements for both the run and the claim.
struct Program {
  std::string name;
  std::string code;
  std::vector<uint64_t> input;
  vm::NonDeterminism secrets;
};

// Keeps the order of the values, which matters because input words and secret tokens are consumed
// in sequence.
std::vector<BFieldElement> elements(const std::vector<uint64_t>& values) {
  std::vector<BFieldElement> out;
  for (const uint64_t v : values) out.push_back(BFieldElement(v));
  return out;
}

// The tables of one run at the smallest padded height, and the challenges of its claim.
struct Closure {
  // Goes through the tables in three phases: all fills, all pads, all extends. The fills are the
  // only phase where one table depends on others. A single height serves all nine tables, which
  // lets one row index reach every final value.
  explicit Closure(const Program& p)
      : run(trace(p)),
        height(std::bit_ceil(run.trace.height())),
        challenges(sampled(), claim(p)),
        program(height),
        processor(height),
        op_stack(height),
        ram(height),
        jump_stack(height),
        hash(height),
        cascade(height),
        lookup(height),
        u32(height) {
    const aet::AlgebraicExecutionTrace& t = run.trace;
    // Collects the clock-jump differences that three of the fills return. The processor fill
    // consumes them, so it must run after the op-stack, RAM and jump-stack fills; its own rows
    // supply the server side of that lookup.
    master_table::ClkJumpDiffs diffs;
    diffs.op_stack = op_stack::OpStackTable::fill(op_stack.main.view(), t);
    diffs.ram = ram::RamTable::fill(ram.main.view(), t);
    diffs.jump_stack = jump_stack::JumpStackTable::fill(jump_stack.main.view(), t);
    processor::ProcessorTable::fill(processor.main.view(), t, std::move(diffs));
    program::ProgramTable::fill(program.main.view(), t);
    hash::HashTable::fill(hash.main.view(), t);
    cascade::CascadeTable::fill(cascade.main.view(), t);
    lookup::LookupTable::fill(lookup.main.view(), t);
    u32::U32Table::fill(u32.main.view(), t);

    // Used for two tables, since the jump stack has as many real rows as the processor.
    const std::size_t processor_length = t.processor_trace.n_rows();
    program::ProgramTable::pad(program.main.view(), t.padded_program_length());
    processor::ProcessorTable::pad(processor.main.view(), processor_length);
    op_stack::OpStackTable::pad(op_stack.main.view(), t.op_stack_underflow_trace.n_rows());
    ram::RamTable::pad(ram.main.view(), t.ram_trace.n_rows());
    jump_stack::JumpStackTable::pad(jump_stack.main.view(), processor_length);
    // Must match the three sections that the hash fill copies one after the other, because pad
    // overwrites everything from this row on.
    hash::HashTable::pad(hash.main.view(), t.program_hash_trace.n_rows() + t.sponge_trace.n_rows() +
                                               t.hash_trace.n_rows());
    // One row per distinct limb, however often it was looked up.
    cascade::CascadeTable::pad(cascade.main.view(), t.cascade_multiplicities.size());
    lookup::LookupTable::pad(lookup.main.view(), lookup::LOOKUP_TABLE_LEN);
    u32::U32Table::pad(u32.main.view(), t.u32_table_height());

    // Each call sees just its own table and the shared challenges, so the order among these nine
    // is free. All of them need their main columns filled and padded first.
    extend<program::ProgramTable>(program);
    extend<processor::ProcessorTable>(processor);
    extend<op_stack::OpStackTable>(op_stack);
    extend<ram::RamTable>(ram);
    extend<jump_stack::JumpStackTable>(jump_stack);
    extend<hash::HashTable>(hash);
    extend<cascade::CascadeTable>(cascade);
    extend<lookup::LookupTable>(lookup);
    extend<u32::U32Table>(u32);
  }

  // Static because it runs in the initializer list to create the first member, before the rest of
  // the object exists. The whole run is kept, not just the trace, as the claim needs the public
  // output as well.
  static vm::TracedRun trace(const Program& p) {
    auto traced = vm::VM::trace_execution(orvik_isa::test_assembly::assemble(p.code),
                                          elements(p.input), p.secrets);
    // Ends the test at once with the program's name and the VM's error, as a partial trace could
    // not close.
    if (!traced)
      lumera::panic("the test program failed: " + p.name + ": " + traced.error().to_string());
    return std::move(*traced);
  }
  // Reads the finished run, so it may be called only once run is initialized. The output comes
  // from the run itself, which makes the public-output check compare the processor's column with
  // what the VM returned.
  proof::Claim claim(const Program& p) const {
    proof::Claim c = proof::Claim::about_program(run.trace.program);
    c.input = elements(p.input);
    c.output = run.public_output;
    return c;
  }
  // Takes only the sampled head of the random set. The terminals have to fit this run's claim,
  // which random_challenges is not given, so the constructor receives the claim beside these
  // samples.
  static std::vector<XFieldElement> sampled() {
    const challenges::Challenges random = test_tables::random_challenges(41);
    return {random.values().begin(),
            random.values().begin() + challenges::Challenges::kSampleCount};
  }
  template <typename Table, typename T>
  void extend(T& tables) {
    // The table type appears in no argument, so callers must name it explicitly. The const cast
    // selects the read-only main view; the auxiliary view stays writable.
    Table::extend(std::as_const(tables.main).view(), tables.aux.view(), challenges);
  }
  template <typename T, typename Column>
  XFieldElement last(const T& tables, Column c) const {
    // The last row holds the final value even in a short table, because padding rows carry the
    // accumulators on.
    return tables.at(height - 1, c);
  }

  // The first three members must stay in this order. C++ initializes members in declaration order,
  // height reads the trace of run, and challenges reads its program and output through claim.
  // Moving either above run would read an object that is not yet built.
  vm::TracedRun run;
  std::size_t height;
  challenges::Challenges challenges;
  Tables<air::ProgramMainColumn, air::ProgramAuxColumn> program;
  Tables<air::ProcessorMainColumn, air::ProcessorAuxColumn> processor;
  Tables<air::OpStackMainColumn, air::OpStackAuxColumn> op_stack;
  Tables<air::RamMainColumn, air::RamAuxColumn> ram;
  Tables<air::JumpStackMainColumn, air::JumpStackAuxColumn> jump_stack;
  Tables<air::HashMainColumn, air::HashAuxColumn> hash;
  Tables<air::CascadeMainColumn, air::CascadeAuxColumn> cascade;
  Tables<air::LookupMainColumn, air::LookupAuxColumn> lookup;
  Tables<air::U32MainColumn, air::U32AuxColumn> u32;
};

// Builds the secret input of a run: the given tokens, and as many made-up digests as asked for.
vm::NonDeterminism secrets(std::vector<uint64_t> tokens, std::size_t digests) {
  vm::NonDeterminism nd;
  nd.individual_tokens = elements(tokens);
  for (std::size_t k = 0; k < digests; ++k) {
    lumera::tip5::Digest d;
    // Word i of digest k is 10k + i + 1, so digest 0 holds 1 to 5 and digest 1 holds 11 to 15. No
    // two of the digests share a word.
    for (std::size_t i = 0; i < 5; ++i) d.values[i] = BFieldElement(10 * k + i + 1);
    nd.digests.push_back(d);
  }
  return nd;
}

const std::string kPushTen =
    "push 1 push 2 push 3 push 4 push 5 push 6 push 7 push 8 push 9 push 10 ";

// Between them the programs reach every table with real work. Inputs must match the code: "io"
// reads 3 + 1 words and gets four, "stack" divines two tokens and gets two, and "hash" takes two
// Merkle steps and gets two digests. A program added here has to reach its halt, since a failed
// run panics.
std::vector<Program> programs() {
  return {
      {"halt", "halt", {}, {}},
      {"stack",
       "push 3 push 5 divine 2 pop 3 push 7 dup 0 swap 2 pick 1 place 2 add mul addi 3 "
       "push 2 invert eq push 1 skiz nop push 0 skiz nop pop 1 "
       "push 1 push 2 push 3 push 4 push 5 dup 4 dup 4 dup 4 dup 4 dup 4 assert_vector pop 5 "
       "push 1 assert halt",
       {},
       secrets({11, 12}, 0)},
      {"io", "read_io 3 add write_io 2 read_io 1 write_io 1 halt", {5, 6, 7, 8}, {}},
      {"control",
       "push 3 call loop pop 1 push 0 push 0 push 0 push 0 push 0 push 1 push 2 call r "
       "pop 5 pop 2 halt "
       "loop: push -1 add dup 0 skiz recurse return "
       "r: addi 1 recurse_or_return",
       {},
       {}},
      {"hash",
       kPushTen + "hash pop 5 sponge_init " + kPushTen +
           "sponge_absorb sponge_squeeze pop 5 pop 5 "
           "push 0 push 0 push 0 push 0 push 0 push 3 push 1 push 2 push 3 push 4 push 5 "
           "merkle_step merkle_step pop 5 pop 5 pop 1 "
           "push 1 push 2 push 3 push 4 push 5 push 6 xx_add x_invert push 7 push 8 push 9 xx_mul "
           "pop 3 push 2 push 3 push 4 push 5 xb_mul pop 3 halt",
       {},
       secrets({}, 2)},
      {"u32",
       "push 7 push 3 lt push 12 push 10 and push 12 push 10 xor push 100 split "
       "push 9 log_2_floor push 3 push 2 pow push 9 push 100 div_mod push 255 pop_count "
       "pop 5 pop 5 halt",
       {},
       {}},
      {"memory",
       "push 5 push 4 push 3 push 2 push 1 push 10 write_mem 5 push 14 read_mem 5 pop 5 pop 2 "
       "sponge_init push 20 sponge_absorb_mem pop 1 "
       "push 30 push 0 push 2 push 0 push 0 push 0 push 0 push 0 merkle_step_mem pop 5 pop 3 "
       "push 0 push 0 push 0 push 50 push 40 xx_dot_step pop 5 "
       "push 0 push 0 push 0 push 70 push 60 xb_dot_step pop 5 halt",
       {},
       {}},
  };
}

TEST(CrossTableClosure, EveryArgumentClosesOnRealRuns) {
  using PA = air::ProcessorAuxColumn;
  using HA = air::HashAuxColumn;
  // Builds a fresh run, set of tables and claim for each program, so nothing carries over from one
  // case to the next.
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.name);
    const Closure c(p);
    const auto& proc = c.processor;
    EXPECT_EQ(c.last(c.program, air::ProgramAuxColumn::InstructionLookupLogDerivative),
              c.last(proc, PA::InstructionLookupClientLogDerivative))
        << "instruction lookup";
    // Running evaluations depend on order: both tables must fold in the same chunks in the same
    // sequence, not merely the same set of them.
    EXPECT_EQ(c.last(c.program, air::ProgramAuxColumn::SendChunkRunningEvaluation),
              c.last(c.hash, HA::ReceiveChunkRunningEvaluation))
        << "program chunks";
    // The other side is no table here but the terminal derived from the claim, which ties the run
    // to its public input.
    EXPECT_EQ(c.last(proc, PA::InputTableEvalArg), c.challenges[ChallengeId::StandardInputTerminal])
        << "public input";
    EXPECT_EQ(c.last(proc, PA::OutputTableEvalArg),
              c.challenges[ChallengeId::StandardOutputTerminal])
        << "public output";
    // A permutation argument compares running products, so the two tables may hold the same
    // entries in different orders.
    EXPECT_EQ(c.last(proc, PA::OpStackTablePermArg),
              c.last(c.op_stack, air::OpStackAuxColumn::RunningProductPermArg))
        << "op-stack permutation";
    EXPECT_EQ(c.last(proc, PA::RamTablePermArg),
              c.last(c.ram, air::RamAuxColumn::RunningProductPermArg))
        << "RAM permutation";
    EXPECT_EQ(c.last(proc, PA::JumpStackTablePermArg),
              c.last(c.jump_stack, air::JumpStackAuxColumn::RunningProductPermArg))
        << "jump-stack permutation";
    EXPECT_EQ(c.last(proc, PA::HashInputEvalArg), c.last(c.hash, HA::HashInputRunningEvaluation))
        << "hash input";
    EXPECT_EQ(c.last(proc, PA::HashDigestEvalArg), c.last(c.hash, HA::HashDigestRunningEvaluation))
        << "hash digest";
    EXPECT_EQ(c.last(proc, PA::SpongeEvalArg), c.last(c.hash, HA::SpongeRunningEvaluation))
        << "sponge";
    // A lookup compares sums of inverses, with the server weighting each entry by its count.
    // Neither order nor repetition on the client side matters.
    EXPECT_EQ(c.last(proc, PA::U32LookupClientLogDerivative),
              c.last(c.u32, air::U32AuxColumn::U32LookupServerLogDerivative))
        << "u32 lookup";
    // The processor serves three clients with one column, so its final sum equals the three client
    // sums together and none of them alone.
    EXPECT_EQ(
        c.last(proc, PA::ClockJumpDifferenceLookupServerLogDerivative),
        c.last(c.op_stack, air::OpStackAuxColumn::ClockJumpDifferenceLookupLogDerivative) +
            c.last(c.ram, air::RamAuxColumn::ClockJumpDifferenceLookupLogDerivative) +
            c.last(c.jump_stack, air::JumpStackAuxColumn::ClockJumpDifferenceLookupLogDerivative))
        << "clock-jump differences";
    // The hash table spreads its limb lookups over sixteen neighbouring columns, one per limb
    // position, while the cascade table answers them all in one. The columns must be added before
    // the comparison.
    XFieldElement limbs = XFieldElement::zero();
    for (std::size_t j = 0; j < 16; ++j) {
      limbs += c.hash.aux(c.height - 1, air::local_index(HA::State0Limb3CascadeLogDerivative) + j);
    }
    EXPECT_EQ(limbs, c.last(c.cascade, air::CascadeAuxColumn::HashTableServerLogDerivative))
        << "hash limbs";
    EXPECT_EQ(c.last(c.cascade, air::CascadeAuxColumn::LookupTableClientLogDerivative),
              c.last(c.lookup, air::LookupAuxColumn::CascadeTableServerLogDerivative))
        << "cascade bytes";
    // Like the public input, this is checked against a challenge-side terminal, so it pins the
    // lookup table's contents themselves and not only their agreement with another table.
    EXPECT_EQ(c.last(c.lookup, air::LookupAuxColumn::PublicRunningEvaluation),
              c.challenges[ChallengeId::LookupTablePublicTerminal])
        << "lookup public evaluation";
  }
}

}  // namespace
}  // namespace orvik_vm::table
