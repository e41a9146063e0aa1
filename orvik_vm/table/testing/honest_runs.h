// Test-only: the real runs the honest-table tests build their tables from, with their public
// input and challenges.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/table/master_table/master_table.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::table::test_runs {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// The public input of a run: a claim's input evaluation ends on the whole input, so a run
// carries exactly the input it reads; only the `read_io 2` of the every-instruction run reads.
inline std::vector<BFieldElement> input_of(const std::string& code) {
  if (code.find("read_io") == std::string::npos) return {};
  return {BFieldElement(21), BFieldElement(22)};
}

inline vm::TracedRun trace_of(const std::string& code) {
  vm::NonDeterminism secret;
  secret.individual_tokens = {BFieldElement(11), BFieldElement(12)};
  for (uint64_t a = 0; a < 64; ++a) secret.ram[BFieldElement(a)] = BFieldElement(1000 + a);
  secret.digests = {lumera::tip5::Digest{
      {BFieldElement(1), BFieldElement(2), BFieldElement(3), BFieldElement(4), BFieldElement(5)}}};
  auto run = vm::VM::trace_execution(orvik_isa::test_assembly::assemble(code), input_of(code),
                                     std::move(secret));
  if (!run) lumera::panic("the test program failed");
  return std::move(*run);
}

// Random challenges, with the claim of the run: the program digest the hash table's program
// rows compress to, and the public input and output the processor's evaluations end on.
inline challenges::Challenges challenges_for(const aet::AlgebraicExecutionTrace& trace,
                                             std::vector<BFieldElement> input,
                                             std::vector<BFieldElement> output) {
  std::mt19937_64 rng(5);
  std::vector<XFieldElement> sampled;
  for (size_t i = 0; i < challenges::Challenges::kSampleCount; ++i) {
    sampled.push_back(lumera::math::sample_xfield_element(rng));
  }
  proof::Claim claim = proof::Claim::about_program(trace.program);
  claim.input = std::move(input);
  claim.output = std::move(output);
  return challenges::Challenges(std::move(sampled), std::move(claim));
}

// A run through all 46 instructions.
inline std::string every_instruction() {
  std::string zeros10 = "push 0 push 0 push 0 push 0 push 0 push 0 push 0 push 0 push 0 push 0 ";
  std::string code = "call down push 3 call count pop 1 ";
  code += "push 2 push 0 push 0 push 0 push 0 push 0 push 0 call again pop 5 pop 2 ";
  code += "push 5 push 7 add push 3 mul invert push 1 push 1 eq assert push 7 addi 3 ";
  code += "push 0 skiz push 9 push 1 skiz nop push 1 push 2 swap 1 pick 1 place 2 dup 0 pop 4 ";
  code += "push 7 push 3 lt pop 1 push 7 push 3 and pop 1 push 7 push 3 xor pop 1 ";
  code += "push 7 log_2_floor pop 1 push 3 push 2 pow pop 1 push 9 push 100 div_mod pop 2 ";
  code += "push 7 pop_count pop 1 push 7 split pop 2 ";
  code += "push 1 push 2 push 3 push 4 push 5 push 6 xx_add push 4 push 5 push 6 xx_mul ";
  code += "x_invert push 3 xb_mul pop 3 ";
  code += "push 10 push 20 push 0 write_mem 2 pop 1 push 1 read_mem 2 pop 3 ";
  code += zeros10 + "hash pop 5 sponge_init " + zeros10 + "sponge_absorb sponge_squeeze ";
  code += "pop 5 pop 5 push 0 sponge_absorb_mem pop 1 ";
  code += "push 1 push 2 push 3 push 4 push 5 dup 4 dup 4 dup 4 dup 4 dup 4 assert_vector pop 5 ";
  code += "push 7 push 0 push 0 push 0 push 0 push 0 merkle_step pop 5 pop 1 ";
  code += "push 30 push 0 push 6 push 0 push 0 push 0 push 0 push 0 merkle_step_mem pop 5 pop 3 ";
  code += "push 0 push 0 push 0 push 30 push 3 xx_dot_step pop 5 ";
  code += "push 0 push 0 push 0 push 30 push 3 xb_dot_step pop 5 ";
  code += "read_io 2 write_io 2 divine 2 pop 2 halt ";
  code += "down: return ";
  code += "count: dup 0 push 0 eq skiz return addi -1 recurse ";
  code += "again: pick 5 addi 1 place 5 recurse_or_return";
  return code;
}

inline std::vector<std::string> programs() {
  std::string u32_ops;
  for (const auto& [x, y] : {std::pair{7u, 3u}, {0u, 0u}, {4294967295u, 1u}, {0u, 12u}}) {
    u32_ops += fmt::format("push {0} push {1} lt pop 1 push {0} push {1} and pop 1 ", x, y);
    u32_ops += fmt::format("push {0} push {1} xor pop 1 push {1} pop_count pop 1 ", x, y);
    u32_ops += fmt::format("push {0} push {1} split pop 2 ", x, y);
  }
  u32_ops += "push 5 log_2_floor pop 1 push 3 push 0 pow pop 1 push 2 push 10 pow pop 1 ";
  u32_ops += "push 9 push 100 div_mod pop 2 halt";
  const std::string ram_ops =
      "push 5 push 6 push 100 write_mem 2 pop 1 push 101 read_mem 2 pop 3 "
      "push 7 push 0 write_mem 1 pop 1 push 0 read_mem 1 pop 2 push 100 read_mem 1 pop 2 halt";
  // recurse_or_return returns, then a call at the same jump-stack depth from another call site.
  const std::string call_again =
      "push 2 push 0 push 0 push 0 push 0 push 0 push 0 call again pop 5 pop 2 "
      "push 2 push 0 push 0 push 0 push 0 push 0 push 0 call again pop 5 pop 2 halt "
      "again: pick 5 addi 1 place 5 recurse_or_return";
  return {"halt",
          "push 1 push 2 push 3 push 4 nop pop 4 halt",
          u32_ops,
          ram_ops,
          every_instruction(),
          call_again};
}

// A run whose `table` is exactly as tall as the padded height, std::bit_ceil(trace.height()),
// so that the table's last row is a row of the run and not a padding row.
struct FullHeightRun {
  const char* table;
  std::string code;
  std::size_t (*table_height)(const aet::AlgebraicExecutionTrace&);
};

inline std::vector<FullHeightRun> full_height_runs() {
  // Counts st0 down from n to 0, running `body` before each test of it.
  const auto count_down = [](int n, const std::string& after, const std::string& body) {
    return fmt::format(
        "push {} call count {} halt "
        "count: {} dup 0 push 0 eq skiz return addi -1 recurse",
        n, after, body);
  };
  // Seven lt sections of 33 rows, then a last section of 25 rows: an lt, or a pow (its
  // exponent 2^23 on top).
  const std::string lt_sections = "dup 0 push 4294967295 lt pop 1";
  // The three hashed states were chosen so that the 16-bit limbs of all permutations (the
  // program's four chunks and the three hashes) take exactly 512 distinct values.
  const std::string cascade_512 =
      "push 5234194332607435398 push 1049517617772415718 push 5669066578644412277 "
      "push 196783827150892 push 11682568488936198032 hash "
      "push 3579254540637353880 push 14564641198195880724 push 11358893327373434880 "
      "push 14679754289308917495 push 11918178334071342686 hash "
      "push 15199847269928972440 push 7631827462792504010 push 3788057566057003853 "
      "push 1295248323419589978 push 4266811489203497183 hash halt";
  return {
      {"processor", count_down(41, "pop 1 nop", ""),
       [](const aet::AlgebraicExecutionTrace& t) { return t.processor_trace.n_rows(); }},
      // 42 xx_dot_steps of 6 RAM accesses and one xb_dot_step of 4.
      {"RAM",
       "push 42 push 0 push 0 push 0 push 0 push 0 push 0 call again xb_dot_step halt "
       "again: xx_dot_step pick 5 addi 1 place 5 recurse_or_return",
       [](const aet::AlgebraicExecutionTrace& t) { return t.ram_trace.n_rows(); }},
      {"U32 ending in lt", count_down(6, "push 0 push 8388608 lt", lt_sections),
       [](const aet::AlgebraicExecutionTrace& t) { return t.u32_table_height(); }},
      {"U32 ending in pow", count_down(6, "push 8388608 push 2 pow", lt_sections),
       [](const aet::AlgebraicExecutionTrace& t) { return t.u32_table_height(); }},
      {"cascade", cascade_512,
       [](const aet::AlgebraicExecutionTrace& t) { return t.cascade_multiplicities.size(); }},
  };
}

// The four domains of a proof of padded height n: trace, randomized trace, quotient, FRI.
inline master_table::ProofDomains domains_for_height(uint64_t n) {
  const auto at = [](uint64_t length, uint64_t offset) {
    return arithmetic_domain::ArithmeticDomain::from_length(length)->at_offset(
        BFieldElement(offset));
  };
  return {at(n, 1), at(2 * n, 1), at(8 * n, 7), at(8 * n, 7)};
}

}  // namespace orvik_vm::table::test_runs
