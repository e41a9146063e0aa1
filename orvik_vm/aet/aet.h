// AlgebraicExecutionTrace: the record of one program run in the form the prover's tables
// are filled from. Built by the run loop of one thread; read-only once returned.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "orvik_air/table/table_column.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/aet/co_processor_call.h"
#include "orvik_vm/aet/hash_rows.h"
#include "orvik_vm/aet/table.h"

namespace orvik_vm::aet {

using lumera::math::BFieldElement;
using orvik_isa::program::Program;

// The trace's tables have the main widths of the tables they fill.
inline constexpr std::size_t kProcessorWidth =
    orvik_air::table::kColumnCount<orvik_air::table::ProcessorMainColumn>;
inline constexpr std::size_t kOpStackWidth =
    orvik_air::table::kColumnCount<orvik_air::table::OpStackMainColumn>;
inline constexpr std::size_t kRamWidth =
    orvik_air::table::kColumnCount<orvik_air::table::RamMainColumn>;
inline constexpr std::size_t kHashWidth =
    orvik_air::table::kColumnCount<orvik_air::table::HashMainColumn>;
// The height of the lookup table, below which no trace height falls.
inline constexpr std::size_t kLookupTableHeight = 256;

// The distinct u32 operations in order of first occurrence, each with its count.
class U32Entries {
 public:
  void record(const U32Entry& entry);
  [[nodiscard]] const std::vector<std::pair<U32Entry, uint64_t>>& entries() const {
    return entries_;
  }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  // The count of `entry`, 0 when it never occurred.
  [[nodiscard]] uint64_t count(const U32Entry& entry) const;

 private:
  std::vector<std::pair<U32Entry, uint64_t>> entries_;
  std::unordered_map<U32Entry, std::size_t, U32EntryHash> index_;
};

// The distinct 16-bit limbs looked up by the hash function, in order of first occurrence,
// each with its count.
class CascadeMultiplicities {
 public:
  CascadeMultiplicities() : index_(1 << 16, kAbsent) {}
  // Adds one to the limb's count; returns true when the limb is new.
  bool record(uint16_t limb) {
    uint32_t& slot = index_[limb];
    if (slot != kAbsent) {
      ++entries_[slot].second;
      return false;
    }
    slot = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back(limb, 1);
    return true;
  }
  [[nodiscard]] const std::vector<std::pair<uint16_t, uint64_t>>& entries() const {
    return entries_;
  }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] uint64_t count(uint16_t limb) const {
    return index_[limb] == kAbsent ? 0 : entries_[index_[limb]].second;
  }

 private:
  static constexpr uint32_t kAbsent = UINT32_MAX;
  std::vector<std::pair<uint16_t, uint64_t>> entries_;
  std::vector<uint32_t> index_;
};

struct AlgebraicExecutionTrace {
  // An empty trace of `program`: multiplicities 0, tables without rows, maps empty.
  explicit AlgebraicExecutionTrace(Program program);

  Program program;
  // Steps per program address; addresses holding an argument stay 0.
  std::vector<uint32_t> instruction_multiplicities;
  Table processor_trace{kProcessorWidth};
  Table op_stack_underflow_trace{kOpStackWidth};
  Table ram_trace{kRamWidth};
  Table program_hash_trace{kHashWidth};
  Table hash_trace{kHashWidth};
  Table sponge_trace{kHashWidth};
  U32Entries u32_entries;
  CascadeMultiplicities cascade_multiplicities;
  // Per byte value, the number of distinct limbs holding it as high or low byte.
  std::array<uint64_t, 256> lookup_multiplicities{};

  // Records one side event of a step. Panics "assertion failed: matches!(instruction,
  // Instruction::SpongeAbsorb | Instruction::SpongeSqueeze)" for a permutation trace
  // recorded under any instruction but hash, sponge_absorb and sponge_squeeze.
  void record_co_processor_call(const CoProcessorCall& call);
  // Adds the S-box lookups of states 0 to 4 of one permutation.
  void increase_lookup_multiplicities(const PermutationTrace& trace);
  // The height of the tallest table the trace produces, before padding; at least 256.
  [[nodiscard]] std::size_t height() const;

  // Appends the program's own hash rows: the padded word form absorbed chunk by chunk.
  // Panics when the sponge disagrees with the program digest.
  void record_program_hash();

  // The padded program length: words + 1, rounded up to a multiple of 10.
  [[nodiscard]] std::size_t padded_program_length() const;
  // The u32 table height: each distinct entry's section once.
  [[nodiscard]] std::size_t u32_table_height() const;
};

// The rows of the u32 table's section of one entry: 1 for operand 0, else its bit length
// plus 1, where the operand is the larger one, or for pow the exponent.
[[nodiscard]] std::size_t u32_section_height(const U32Entry& entry);

}  // namespace orvik_vm::aet
