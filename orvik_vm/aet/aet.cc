/*
 * Collects the events of a run into the tables and counters of an AlgebraicExecutionTrace. Each
 * co-processor call is dispatched by its type: hash and sponge permutations become rows and lookup
 * counts, stack and RAM accesses become one row each, and u32 operations are only counted per
 * distinct entry. The program's own hashing is recorded by a separate call through the same row
 * and lookup helpers. The height functions read the state recorded so far, so their results hold
 * only once recording is finished.
 */
#include "orvik_vm/aet/aet.h"

#include <algorithm>
#include <bit>
#include <span>

#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"

namespace orvik_vm::aet {
namespace {

using orvik_air::table::local_index;
using orvik_isa::instruction::Instruction;
using orvik_isa::instruction::InstructionKind;

// Words absorbed per permutation; the program padding rounds up to a multiple of it.
constexpr std::size_t kRate = 10;

uint32_t opcode_of(InstructionKind kind) { return Instruction(kind).opcode(); }

// The converted rows do not say which instruction caused them, so the opcode is written into each
// one here.
void append_hash_rows(Table& table, const PermutationTrace& trace, uint32_t opcode) {
  for (HashRow& row : trace_to_table_rows(trace)) {
    row[kCi] = BFieldElement(opcode);
    table.append_row(row);
  }
}

}  // namespace

void U32Entries::record(const U32Entry& entry) {
  // The size before the append is the position a new entry will take; for a known entry
  // try_emplace ignores it and returns the stored position. Recording a, b, a leaves a with count
  // 2 at position 0 and b with count 1 at position 1.
  const auto [it, inserted] = index_.try_emplace(entry, entries_.size());
  if (inserted) {
    entries_.emplace_back(entry, 1);
  } else {
    ++entries_[it->second].second;
  }
}

uint64_t U32Entries::count(const U32Entry& entry) const {
  // A find, not operator[], so that asking about an unseen entry does not insert it.
  const auto it = index_.find(entry);
  return it == index_.end() ? 0 : entries_[it->second].second;
}

// The multiplicities are sized from the member, as program_in has been moved from by then. This
// relies on program being declared before instruction_multiplicities.
AlgebraicExecutionTrace::AlgebraicExecutionTrace(Program program_in)
    : program(std::move(program_in)), instruction_multiplicities(program.len(), 0) {}

void AlgebraicExecutionTrace::record_co_processor_call(const CoProcessorCall& call) {
  struct Recorder {
    AlgebraicExecutionTrace& aet;
    void operator()(const SpongeReset&) const {
      // A reset runs no permutation: it leaves a single row of the zero state in round 0 and adds
      // no lookups.
      HashRow row = trace_row_to_table_row({}, 0);
      row[kCi] = BFieldElement(opcode_of(InstructionKind::SpongeInit));
      aet.sponge_trace.append_row(row);
    }
    void operator()(const PermutationTraceCall& c) const {
      const InstructionKind kind = c.instruction.kind();
      if (kind == InstructionKind::Hash) {
        aet.increase_lookup_multiplicities(*c.trace);
        append_hash_rows(aet.hash_trace, *c.trace, c.instruction.opcode());
        return;
      }
      // Checked before anything is recorded, so a panic here leaves the tables and counters
      // unchanged.
      LUMERA_CHECK(kind == InstructionKind::SpongeAbsorb || kind == InstructionKind::SpongeSqueeze,
                   "assertion failed: matches!(instruction, Instruction::SpongeAbsorb | "
                   "Instruction::SpongeSqueeze)");
      aet.increase_lookup_multiplicities(*c.trace);
      append_hash_rows(aet.sponge_trace, *c.trace, c.instruction.opcode());
    }
    void operator()(const U32Call& c) const { aet.u32_entries.record(c.entry); }
    void operator()(const OpStackCall& c) const {
      const OpStackEntry& e = c.entry;
      using Col = orvik_air::table::OpStackMainColumn;
      // Not zero-initialized, unlike the RAM row below, so every column has to be assigned before
      // the append.
      std::array<BFieldElement, kOpStackWidth> row;
      row[local_index(Col::Clock)] = BFieldElement(e.clock);
      row[local_index(Col::ShrinkIndicator)] = BFieldElement(e.underflow_io.is_read() ? 1 : 0);
      row[local_index(Col::OpStackPointer)] = e.stack_pointer;
      row[local_index(Col::UnderflowElement)] = e.underflow_io.value;
      aet.op_stack_underflow_trace.append_row(row);
    }
    void operator()(const RamCall& c) const {
      const RamTableCall& r = c.call;
      using Col = orvik_air::table::RamMainColumn;
      std::array<BFieldElement, kRamWidth> row{};  // the columns the RAM table derives stay 0
      row[local_index(Col::Clock)] = BFieldElement(r.clock);
      // The flag is inverted: 1 marks a read and 0 a write.
      row[local_index(Col::AccessType)] = BFieldElement(r.is_write ? 0 : 1);
      row[local_index(Col::RamPointer)] = r.pointer;
      row[local_index(Col::RamValue)] = r.value;
      aet.ram_trace.append_row(row);
    }
  };
  std::visit(Recorder{*this}, call);
}

// Each permutation contributes 5 states of 4 words of 4 limbs, 80 lookups. The limbs are cut from
// raw(), the internal representation, not from value(), lowest limb first.
void AlgebraicExecutionTrace::increase_lookup_multiplicities(const PermutationTrace& trace) {
  // The output state (index 5) goes through no S-box.
  for (std::size_t r = 0; r + 1 < trace.size(); ++r) {
    for (std::size_t w = 0; w < 4; ++w) {
      const uint64_t m = trace[r][w].raw();
      for (std::size_t l = 0; l < 4; ++l) {
        const auto limb = static_cast<uint16_t>(m >> (16 * l));
        // Byte counts grow only when a limb is first seen; repeats raise just the limb's own
        // count. A new 0x0102 adds one to bytes 2 and 1, a new 0x0000 adds two to byte 0.
        if (cascade_multiplicities.record(limb)) {
          ++lookup_multiplicities[limb & 0xFF];
          ++lookup_multiplicities[limb >> 8];
        }
      }
    }
  }
}

// Call once per trace, since each call appends the rows and counts the lookups again.
void AlgebraicExecutionTrace::record_program_hash() {
  std::vector<BFieldElement> words = program.to_bwords();
  words.push_back(BFieldElement::one());
  // The padded length is at least one more than the program length, so this only ever adds zeros
  // and never cuts off the 1.
  words.resize(padded_program_length(), BFieldElement());

  lumera::tip5::Tip5 sponge = lumera::tip5::Tip5::new_variable_length();
  const uint32_t hash_opcode = opcode_of(InstructionKind::Hash);
  for (std::size_t start = 0; start < words.size(); start += kRate) {
    // Absorbing overwrites the first ten state words and keeps the rest, which carries the earlier
    // chunks forward. The padded size is a multiple of ten, so the copy stays within the words.
    std::copy_n(words.begin() + start, kRate, sponge.state.begin());
    // Taking the trace also advances the sponge to the permuted state, which the next chunk and
    // the digest check below depend on.
    const PermutationTrace trace = sponge.trace();
    append_hash_rows(program_hash_trace, trace, hash_opcode);
    increase_lookup_multiplicities(trace);
  }
  const lumera::tip5::Digest digest = program.hash();
  LUMERA_CHECK(std::equal(digest.values.begin(), digest.values.end(), sponge.state.begin()),
               "assertion failed: program digest mismatch in the program-hash trace");
}

std::size_t AlgebraicExecutionTrace::padded_program_length() const {
  // The added 1 reserves room for the padding word, the rest rounds up: 9 words give 10, but 10
  // words give 20.
  return (program.len() + 1 + kRate - 1) / kRate * kRate;
}

std::size_t u32_section_height(const U32Entry& entry) {
  // The base of pow does not affect the height: 2^40 to the power 3 needs bit width 2 plus 1, so 3
  // rows. For lt of 5 and 3 the larger operand gives 3 + 1 = 4.
  const uint64_t d = entry.instruction.kind() == InstructionKind::Pow
                         ? entry.rhs.value()
                         : std::max(entry.lhs.value(), entry.rhs.value());
  return d == 0 ? 1 : static_cast<std::size_t>(std::bit_width(d)) + 1;
}

std::size_t AlgebraicExecutionTrace::u32_table_height() const {
  std::size_t height = 0;
  for (const auto& [entry, count] : u32_entries.entries()) height += u32_section_height(entry);
  return height;
}

// The three hash traces are added together because they share one table; the others compete
// separately.
std::size_t AlgebraicExecutionTrace::height() const {
  return std::max({kLookupTableHeight, padded_program_length(), processor_trace.n_rows(),
                   op_stack_underflow_trace.n_rows(), ram_trace.n_rows(),
                   cascade_multiplicities.size(),
                   program_hash_trace.n_rows() + hash_trace.n_rows() + sponge_trace.n_rows(),
                   u32_table_height()});
}

}  // namespace orvik_vm::aet
