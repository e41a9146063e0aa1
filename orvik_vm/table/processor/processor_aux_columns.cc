// The processor table's eleven argument columns. Each builder is one sequential pass over the
// rows or row pairs; the lookup columns invert their denominators in one batch.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/table/table_column.h"
#include "orvik_isa/instruction/instruction.h"
#include "orvik_vm/table/processor/processor_table.h"

namespace orvik_vm::table::processor {
namespace {

using lumera::math::XFieldElement;
using orvik_air::challenge_id::ChallengeId;
using orvik_air::challenge_id::kHashStateWeights;
using orvik_air::table::local_index;
using orvik_isa::instruction::Instruction;
using orvik_isa::instruction::InstructionKind;
using Col = orvik_air::table::ProcessorMainColumn;
using Aux = orvik_air::table::ProcessorAuxColumn;
using K = InstructionKind;

constexpr std::size_t kNumColumns = orvik_air::table::kColumnCount<Col>;
constexpr std::size_t kNumAuxColumns = orvik_air::table::kColumnCount<Aux>;
constexpr std::size_t kNumRegisters = 16;

// The opcode in the form CurrentInstruction holds it, so a builder can compare raw column values
// without decoding the row.
uint64_t opcode(K kind) { return Instruction(kind).opcode(); }

// The processor's main columns, read column by column.
class Rows {
 public:
  // The column spans are looked up once, which leaves the accessors with plain indexing. They
  // borrow the view's data, so that data must outlive this object, and the view must already have
  // the processor's main width.
  explicit Rows(ConstMainView main) : main_(main) {
    for (std::size_t c = 0; c < kNumColumns; ++c) columns_[c] = main.contiguous_column(c);
  }
  [[nodiscard]] std::size_t size() const { return main_.n_rows(); }
  [[nodiscard]] BFieldElement at(std::size_t row, Col c) const {
    return columns_[local_index(c)][row];
  }
  // The registers occupy consecutive columns, so k is an offset from StackRegister0. The check
  // keeps k = 16 from reading a column that is no stack register.
  [[nodiscard]] BFieldElement st(std::size_t row, std::size_t k) const {
    LUMERA_CHECK(k < kNumRegisters,
                 fmt::format("Op Stack column index must be in [0, 15], not {}", k));
    return columns_[local_index(Col::StackRegister0) + k][row];
  }
  // Helper variables are consecutive columns as well. k must stay within them; the builders here
  // use 0 to 5.
  [[nodiscard]] BFieldElement hv(std::size_t row, std::size_t k) const {
    return columns_[local_index(Col::HelperVariable0) + k][row];
  }
  [[nodiscard]] uint64_t ci(std::size_t row) const {
    return at(row, Col::CurrentInstruction).value();
  }
  [[nodiscard]] bool is_padding(std::size_t row) const { return at(row, Col::IsPadding).is_one(); }
  // Unlike ci(), this also gives access to the argument, such as the word count of a read or
  // write. The builders treat an empty result as a row that contributes nothing.
  [[nodiscard]] std::optional<Instruction> instruction(std::size_t row) const {
    return instruction_from_row(main_.row(row));
  }

 private:
  ConstMainView main_;
  std::array<std::span<const BFieldElement>, kNumColumns> columns_;
};

// Callers match the kind first and ask only for ReadIo, WriteIo, ReadMem and WriteMem, whose
// argument is a number of words.
std::size_t word_count(const Instruction& instruction) {
  return orvik_isa::instruction::word_count_value(instruction.word_count());
}

// A value carried over the row pairs: row 0 holds one, and `step(i, value)` updates it for
// the pair (i, i + 1) before row i + 1 takes it.
template <typename Step>
void over_row_pairs(const Rows& rows, std::span<XFieldElement> out, Step step) {
  // Needs at least one row, since out[0] is written unconditionally; extend checks this. Row i + 1
  // therefore reflects the instructions of rows 0 to i, and a step that leaves the value alone
  // repeats it in the next row. With a single row, no step runs.
  XFieldElement value = XFieldElement::one();
  out[0] = value;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    step(i, value);
    out[i + 1] = value;
  }
}

// Folds the input symbols into one value by Horner's rule. The symbols read by row i are on the
// stack in row i + 1, the first one deepest, so going from the highest register down to st0
// restores the order of reading. For three words, e becomes ((e * c + st2) * c + st1) * c + st0.
void auxiliary_column_input_table_eval_argument(const Rows& rows, const challenges::Challenges& ch,
                                                std::span<XFieldElement> out) {
  const XFieldElement c = ch[ChallengeId::StandardInputIndeterminate];
  over_row_pairs(rows, out, [&](std::size_t i, XFieldElement& e) {
    if (const auto instruction = rows.instruction(i);
        instruction && instruction->kind() == K::ReadIo) {
      // `k-- > 0` tests before it decrements, so the unsigned k runs from word count - 1 down to 0
      // without wrapping inside the body.
      for (std::size_t k = word_count(*instruction); k-- > 0;) e = e * c + rows.st(i + 1, k);
    }
  });
}

void auxiliary_column_output_table_eval_argument(const Rows& rows, const challenges::Challenges& ch,
                                                 std::span<XFieldElement> out) {
  const XFieldElement c = ch[ChallengeId::StandardOutputIndeterminate];
  over_row_pairs(rows, out, [&](std::size_t i, XFieldElement& e) {
    if (const auto instruction = rows.instruction(i);
        instruction && instruction->kind() == K::WriteIo) {
      // Written words leave the stack, so they are taken from row i and not from the row after it.
      // They go out from st0 downwards: two words turn e into (e * c + st0) * c + st1.
      for (std::size_t k = 0; k < word_count(*instruction); ++k) e = e * c + rows.st(i, k);
    }
  });
}

// Running sum of the inverses of `denominators`, each times its multiplicity, where row i
// takes part when `takes_part(i)`.
void running_inverse_sum(std::span<XFieldElement> out, std::vector<XFieldElement> denominators,
                         const std::function<bool(std::size_t)>& takes_part,
                         const std::function<BFieldElement(std::size_t)>& multiplicity) {
  // `denominators` must hold one entry for each participating row in ascending row order, because
  // the counter `next` is the only link between an inverse and its row.
  const std::vector<XFieldElement> inverses =
      lumera::math::batch_inversion(std::move(denominators));
  const std::size_t n_rows = out.size();
  XFieldElement sum = XFieldElement::zero();
  std::size_t next = 0;
  for (std::size_t i = 0; i < n_rows; ++i) {
    if (takes_part(i)) {
      // Trips when takes_part accepts more rows than the caller pushed denominators for, so both
      // must use the same condition.
      LUMERA_CHECK(next < inverses.size(), "the lookup column ran out of inverses");
      sum += inverses[next++] * multiplicity(i);
    }
    out[i] = sum;
  }
}

// The asking side of the instruction lookup: each row before the padding adds one inverse for its
// instruction pointer, current instruction, and next instruction or argument. Padding rows ask for
// nothing and repeat the last sum.
void auxiliary_column_instruction_lookup_argument(const Rows& rows,
                                                  const challenges::Challenges& ch,
                                                  std::span<XFieldElement> out) {
  const XFieldElement indeterminate = ch[ChallengeId::InstructionLookupIndeterminate];
  const XFieldElement address_weight = ch[ChallengeId::ProgramAddressWeight];
  const XFieldElement instruction_weight = ch[ChallengeId::ProgramInstructionWeight];
  const XFieldElement next_weight = ch[ChallengeId::ProgramNextInstructionWeight];
  // Counts the rows before the first padding row. Whatever follows is treated as padding, so
  // padding has to be one block at the end.
  std::size_t real = 0;
  while (real < rows.size() && !rows.is_padding(real)) ++real;
  std::vector<XFieldElement> denominators;
  denominators.reserve(real);
  for (std::size_t i = 0; i < real; ++i) {
    denominators.push_back(indeterminate - address_weight * rows.at(i, Col::InstructionPointer) -
                           instruction_weight * rows.at(i, Col::CurrentInstruction) -
                           next_weight * rows.at(i, Col::NextInstructionOrArgument));
  }
  running_inverse_sum(
      out, std::move(denominators), [&](std::size_t i) { return i < real; },
      [](std::size_t) { return BFieldElement::one(); });
}

// Rebuilds from the processor's rows the factors that the op-stack table multiplies for its
// transfers; the weights and the order of the terms must match that table's builder. An
// instruction that changes the stack size by n words contributes n factors.
void auxiliary_column_op_stack_table_perm_argument(const Rows& rows,
                                                   const challenges::Challenges& ch,
                                                   std::span<XFieldElement> out) {
  const XFieldElement indeterminate = ch[ChallengeId::OpStackIndeterminate];
  const XFieldElement clock_weight = ch[ChallengeId::OpStackClockWeight];
  const XFieldElement shrink_weight = ch[ChallengeId::OpStackShrinkIndicatorWeight];
  const XFieldElement pointer_weight = ch[ChallengeId::OpStackPointerWeight];
  const XFieldElement element_weight = ch[ChallengeId::OpStackUnderflowElementWeight];
  over_row_pairs(rows, out, [&](std::size_t i, XFieldElement& p) {
    const auto instruction = rows.instruction(i);
    // An instruction whose next row is padding contributes no factor.
    if (!rows.is_padding(i + 1) && instruction) {
      const int32_t d = instruction->op_stack_size_influence();
      // Picks the row in which the stack is shorter. Growing pushes words out of row i's
      // registers, shrinking brings words back into those of row i + 1, and in both cases that
      // row's pointer is the lowest underflow position involved.
      const std::size_t r = d > 0 ? i : i + 1;
      // Clock and shrink indicator come from row i even when the words are read from row i + 1.
      // InstructionBit1 takes the shrink indicator's place, so it must agree with the direction of
      // the size change.
      const XFieldElement fixed =
          clock_weight * rows.at(i, Col::Clock) + shrink_weight * rows.at(i, Col::InstructionBit1);
      const BFieldElement pointer = rows.at(r, Col::OpStackPointer);
      // Growing by two from pointer 16 gives (16, st15) and (17, st14) of row i. Shrinking by two
      // back to 16 gives the same pointers with st15 and st14 of row i + 1. With d = 0 the loop
      // does not run.
      for (std::size_t j = 0; j < static_cast<std::size_t>(d < 0 ? -d : d); ++j) {
        p *= indeterminate - (fixed + pointer_weight * (pointer + BFieldElement(j)) +
                              element_weight * rows.st(r, kNumRegisters - 1 - j));
      }
    }
  });
}

// Multiplies one factor per RAM word that an instruction accesses, with type 1 for a read and 0
// for a write. All accesses of one instruction share the clock of row i. Which row and registers
// hold the pointer and the words depends on the instruction.
void auxiliary_column_ram_table_perm_argument(const Rows& rows, const challenges::Challenges& ch,
                                              std::span<XFieldElement> out) {
  const XFieldElement indeterminate = ch[ChallengeId::RamIndeterminate];
  const XFieldElement clock_weight = ch[ChallengeId::RamClockWeight];
  const XFieldElement pointer_weight = ch[ChallengeId::RamPointerWeight];
  const XFieldElement value_weight = ch[ChallengeId::RamValueWeight];
  const XFieldElement type_weight = ch[ChallengeId::RamAccessTypeWeight];
  over_row_pairs(rows, out, [&](std::size_t i, XFieldElement& p) {
    const auto instruction = rows.instruction(i);
    if (!rows.is_padding(i + 1) && instruction) {
      const std::size_t n = i + 1;
      const XFieldElement clock = clock_weight * rows.at(i, Col::Clock);
      const auto access = [&](uint64_t type, BFieldElement pointer, BFieldElement value) {
        p *= indeterminate - (clock + pointer_weight * pointer + value_weight * value +
                              type_weight * BFieldElement(type));
      };
      const auto offset = [](BFieldElement x, std::size_t k) { return x + BFieldElement(k); };
      switch (instruction->kind()) {
        case K::ReadMem:
          // The words read and the updated pointer are both taken from the next row. With 18 in
          // its st0, a two-word read took address 19 into st1 and address 20 into st2.
          for (std::size_t j = 0; j < word_count(*instruction); ++j) {
            access(1, offset(rows.st(n, 0), j + 1), rows.st(n, j + 1));
          }
          break;
        case K::WriteMem:
          // Pointer and words are still on the stack in row i. With 20 in st0, a two-word write
          // puts st1 at address 20 and st2 at address 21.
          for (std::size_t j = 0; j < word_count(*instruction); ++j) {
            access(0, offset(rows.st(i, 0), j), rows.st(i, j + 1));
          }
          break;
        case K::SpongeAbsorbMem:
          // Ten words are read from consecutive addresses. With 100 in st0, the words at 100 to
          // 103 are found in st1 to st4 of the next row and those at 104 to 109 in the six helper
          // variables.
          for (std::size_t k = 0; k < 4; ++k)
            access(1, offset(rows.st(i, 0), k), rows.st(n, k + 1));
          for (std::size_t k = 0; k < 6; ++k)
            access(1, offset(rows.st(i, 0), 4 + k), rows.hv(i, k));
          break;
        case K::MerkleStepMem:
          // The five words come from the address in st7 and go into the helper variables, where
          // the hash input builder picks them up as the other half of its input.
          for (std::size_t k = 0; k < 5; ++k) access(1, offset(rows.st(i, 7), k), rows.hv(i, k));
          break;
        case K::XxDotStep:
          // Two operands of three words each: the one at st0's address is in helpers 0 to 2, the
          // one at st1's address in helpers 3 to 5.
          for (std::size_t k = 0; k < 3; ++k) access(1, offset(rows.st(i, 0), k), rows.hv(i, k));
          for (std::size_t k = 0; k < 3; ++k)
            access(1, offset(rows.st(i, 1), k), rows.hv(i, 3 + k));
          break;
        case K::XbDotStep:
          // The operand at st0's address is a single word here, so the three-word operand starts
          // at helper 1.
          access(1, rows.st(i, 0), rows.hv(i, 0));
          for (std::size_t k = 0; k < 3; ++k)
            access(1, offset(rows.st(i, 1), k), rows.hv(i, 1 + k));
          break;
        default: break;
      }
    }
  });
}

// Every row contributes a factor, padding included, and row i already contains its own. Hence the
// plain loop over rows: over_row_pairs would leave row 0 at one. The product can match the
// jump-stack table's only if that table also accounts for the padding rows.
void auxiliary_column_jump_stack_table_perm_argument(const Rows& rows,
                                                     const challenges::Challenges& ch,
                                                     std::span<XFieldElement> out) {
  const XFieldElement indeterminate = ch[ChallengeId::JumpStackIndeterminate];
  const XFieldElement clock_weight = ch[ChallengeId::JumpStackClockWeight];
  const XFieldElement ci_weight = ch[ChallengeId::JumpStackCurrentInstructionWeight];
  const XFieldElement pointer_weight = ch[ChallengeId::JumpStackPointerWeight];
  const XFieldElement origin_weight = ch[ChallengeId::JumpStackOriginWeight];
  const XFieldElement destination_weight = ch[ChallengeId::JumpStackDestinationWeight];
  XFieldElement p = XFieldElement::one();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    p *= indeterminate -
         (clock_weight * rows.at(i, Col::Clock) + ci_weight * rows.at(i, Col::CurrentInstruction) +
          pointer_weight * rows.at(i, Col::JumpStackPointer) +
          origin_weight * rows.at(i, Col::JumpStackOrigin) +
          destination_weight * rows.at(i, Col::JumpStackDestination));
    out[i] = p;
  }
}

// Shared by the input and digest builders, so that both advance on the same instructions and the
// n-th input belongs to the n-th digest.
bool is_hash_instruction(uint64_t ci) {
  return ci == opcode(K::Hash) || ci == opcode(K::MerkleStep) || ci == opcode(K::MerkleStepMem);
}

// Folds one compressed ten-word input per hashing instruction. The input is visible in the
// instruction's own row, so row i already includes it, whereas the digest column shows its result
// one row later.
void auxiliary_column_hash_input_eval_argument(const Rows& rows, const challenges::Challenges& ch,
                                               std::span<XFieldElement> out) {
  const XFieldElement indeterminate = ch[ChallengeId::HashInputIndeterminate];
  std::array<XFieldElement, 10> weight;
  for (std::size_t k = 0; k < 10; ++k) weight[k] = ch[kHashStateWeights[k]];
  XFieldElement e = XFieldElement::one();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const uint64_t ci = rows.ci(i);
    if (is_hash_instruction(ci)) {
      XFieldElement compressed = XFieldElement::zero();
      if (ci == opcode(K::Hash)) {
        for (std::size_t k = 0; k < 10; ++k) compressed += weight[k] * rows.st(i, k);
      } else {
        // The parity of st5 says whether st0..st4 are the left or the right half.
        const std::size_t stack_half = (rows.st(i, 5).value() & 1) == 0 ? 0 : 5;
        // With st5 = 6, st0 to st4 take weights 0 to 4 and the helpers take 5 to 9; with st5 = 7
        // the two halves swap. Swapped halves would describe a different hash input.
        const std::size_t helper_half = 5 - stack_half;
        for (std::size_t k = 0; k < 5; ++k) {
          compressed +=
              weight[stack_half + k] * rows.st(i, k) + weight[helper_half + k] * rows.hv(i, k);
        }
      }
      e = e * indeterminate + compressed;
    }
    out[i] = e;
  }
}

void auxiliary_column_hash_digest_eval_argument(const Rows& rows, const challenges::Challenges& ch,
                                                std::span<XFieldElement> out) {
  const XFieldElement indeterminate = ch[ChallengeId::HashDigestIndeterminate];
  over_row_pairs(rows, out, [&](std::size_t i, XFieldElement& e) {
    // The digest replaces the operands on the stack, so it is read from st0 to st4 of the next
    // row. It uses the first five of the state weights.
    if (is_hash_instruction(rows.ci(i))) {
      XFieldElement compressed = XFieldElement::zero();
      for (std::size_t k = 0; k < 5; ++k)
        compressed += ch[kHashStateWeights[k]] * rows.st(i + 1, k);
      e = e * indeterminate + compressed;
    }
  });
}

// Folds the sponge instructions in the order they run. Each step includes the weighted opcode, so
// an absorb and a squeeze of the same ten words give different values.
void auxiliary_column_sponge_eval_argument(const Rows& rows, const challenges::Challenges& ch,
                                           std::span<XFieldElement> out) {
  const XFieldElement indeterminate = ch[ChallengeId::SpongeIndeterminate];
  const XFieldElement ci_weight = ch[ChallengeId::HashCurrentInstructionWeight];
  const XFieldElement init_term = ci_weight * BFieldElement(opcode(K::SpongeInit));
  const XFieldElement absorb_term = ci_weight * BFieldElement(opcode(K::SpongeAbsorb));
  const XFieldElement squeeze_term = ci_weight * BFieldElement(opcode(K::SpongeSqueeze));
  std::array<XFieldElement, 10> weight;
  for (std::size_t k = 0; k < 10; ++k) weight[k] = ch[kHashStateWeights[k]];
  const auto stack_rate = [&](std::size_t row) {
    XFieldElement sum = XFieldElement::zero();
    for (std::size_t k = 0; k < 10; ++k) sum += weight[k] * rows.st(row, k);
    return sum;
  };
  over_row_pairs(rows, out, [&](std::size_t i, XFieldElement& e) {
    const uint64_t ci = rows.ci(i);
    if (ci == opcode(K::SpongeInit)) {
      // Initialising moves no words, so the opcode term stands alone.
      e = e * indeterminate + init_term;
    } else if (ci == opcode(K::SpongeAbsorb)) {
      // Absorbed words are operands and are read from the current row; squeezed words are results
      // and are read from the next.
      e = e * indeterminate + absorb_term + stack_rate(i);
    } else if (ci == opcode(K::SpongeAbsorbMem)) {
      // Recorded as sponge_absorb: four words left in st1..st4, six in the helpers.
      XFieldElement sum = absorb_term;
      // The word order matches the RAM builder: weights 0 to 3 go to st1 to st4 of the next row
      // and weights 4 to 9 to the helpers.
      for (std::size_t k = 0; k < 4; ++k) sum += weight[k] * rows.st(i + 1, k + 1);
      for (std::size_t k = 0; k < 6; ++k) sum += weight[4 + k] * rows.hv(i, k);
      e = e * indeterminate + sum;
    } else if (ci == opcode(K::SpongeSqueeze)) {
      e = e * indeterminate + squeeze_term + stack_rate(i + 1);
    }
  });
}

// How many u32 lookups the instruction of a row makes: 0, 1 or 2 (div_mod).
std::size_t u32_lookup_count(uint64_t ci) {
  // These counts must equal the number of entries that the u32 builder's first pass pushes per
  // instruction. Its second pass takes that many inverses, so a mismatch would shift the inverses
  // of later rows.
  if (ci == opcode(K::DivMod)) return 2;
  for (const K kind : {K::Split, K::Lt, K::And, K::Xor, K::Log2Floor, K::Pow, K::PopCount,
                       K::MerkleStep, K::MerkleStepMem}) {
    if (ci == opcode(kind)) return 1;
  }
  return 0;
}

// Works in two passes over the row pairs: the first collects a denominator per lookup, the second
// adds up the inverses in the same order. Operands mostly come from row i and results from row i +
// 1.
void auxiliary_column_for_u32_lookup_argument(const Rows& rows, const challenges::Challenges& ch,
                                              std::span<XFieldElement> out) {
  const XFieldElement indeterminate = ch[ChallengeId::U32Indeterminate];
  const XFieldElement lhs_weight = ch[ChallengeId::U32LhsWeight];
  const XFieldElement rhs_weight = ch[ChallengeId::U32RhsWeight];
  const XFieldElement ci_weight = ch[ChallengeId::U32CurrentInstructionWeight];
  const XFieldElement result_weight = ch[ChallengeId::U32ResultWeight];
  // Halving in the field is a multiplication by the inverse of 2. For xor, 12 xor 10 = 6 gives (12
  // + 10 - 6) / 2 = 8, which is 12 and 10.
  static const BFieldElement kHalf = BFieldElement(2).inverse();
  const BFieldElement split(opcode(K::Split)), lt(opcode(K::Lt)), and_(opcode(K::And));
  std::vector<XFieldElement> denominators;
  // An absent operand or result adds no term, which is the same as entering zero for it.
  const auto entry = [&](BFieldElement lhs, std::optional<BFieldElement> rhs, BFieldElement op,
                         std::optional<BFieldElement> result) {
    XFieldElement compressed = lhs_weight * lhs + ci_weight * op;
    if (rhs) compressed += rhs_weight * *rhs;
    if (result) compressed += result_weight * *result;
    denominators.push_back(indeterminate - compressed);
  };
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const std::size_t n = i + 1;
    const uint64_t ci = rows.ci(i);
    const BFieldElement own(ci);
    if (ci == opcode(K::Split)) {
      // Both halves are results of the split, so they come from the next row; they are looked up
      // as a pair of operands without a result.
      entry(rows.st(n, 0), rows.st(n, 1), split, std::nullopt);
    } else if (ci == opcode(K::Lt) || ci == opcode(K::And) || ci == opcode(K::Pow)) {
      entry(rows.st(i, 0), rows.st(i, 1), own, rows.st(n, 0));
    } else if (ci == opcode(K::Log2Floor) || ci == opcode(K::PopCount)) {
      entry(rows.st(i, 0), std::nullopt, own, rows.st(n, 0));
    } else if (ci == opcode(K::Xor)) {
      // a xor b = a + b - 2 (a and b): looked up as the and.
      entry(rows.st(i, 0), rows.st(i, 1), and_,
            (rows.st(i, 0) + rows.st(i, 1) - rows.st(n, 0)) * kHalf);
    } else if (ci == opcode(K::DivMod)) {
      // With 17 in st0 and 5 in st1, the next row holds remainder 2 and quotient 3. This entry
      // states 2 < 5 with result one; the second looks up 17 and 3 as a split pair.
      entry(rows.st(n, 0), rows.st(i, 1), lt, BFieldElement::one());
      entry(rows.st(i, 0), rows.st(n, 1), split, std::nullopt);
    } else if (ci == opcode(K::MerkleStep) || ci == opcode(K::MerkleStepMem)) {
      // Looks up st5 before and after the step as a split pair.
      entry(rows.st(i, 5), rows.st(n, 5), split, std::nullopt);
    }
  }
  const std::vector<XFieldElement> inverses =
      lumera::math::batch_inversion(std::move(denominators));
  XFieldElement sum = XFieldElement::zero();
  // Row 0 has no predecessor and holds zero; the lookups of row i first show in row i + 1.
  out[0] = sum;
  std::size_t next = 0;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const uint64_t ci = rows.ci(i);
    // The range test comes before the cast, which would otherwise cut a value such as 2^32 + 8
    // down to 8 and let it pass as a small number.
    LUMERA_CHECK(ci <= UINT32_MAX &&
                     orvik_isa::instruction::instruction_from_opcode(static_cast<uint32_t>(ci)),
                 "processor table: CurrentInstruction is no opcode");
    for (std::size_t k = u32_lookup_count(ci); k > 0; --k) {
      LUMERA_CHECK(next < inverses.size(), "the lookup column ran out of inverses");
      sum += inverses[next++];
    }
    out[i + 1] = sum;
  }
}

// The serving side of the clock-jump lookup: row clocks are the values on offer, and each is
// weighted by how often the other tables ask for it. If the differences 1, 4, 143, 4 were the
// whole demand, the row with clock 4 would have multiplicity 2 and add 2 / (indeterminate - 4).
void auxiliary_column_for_clock_jump_difference_lookup_argument(const Rows& rows,
                                                                const challenges::Challenges& ch,
                                                                std::span<XFieldElement> out) {
  const XFieldElement indeterminate = ch[ChallengeId::ClockJumpDifferenceLookupIndeterminate];
  const auto multiplicity = [&](std::size_t i) {
    return rows.at(i, Col::ClockJumpDifferenceLookupMultiplicity);
  };
  std::vector<XFieldElement> denominators;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Rows that nobody asks for are left out of the batch; the participation test below uses the
    // same condition, which keeps inverses and rows aligned.
    if (!multiplicity(i).is_zero()) denominators.push_back(indeterminate - rows.at(i, Col::Clock));
  }
  running_inverse_sum(
      out, std::move(denominators), [&](std::size_t i) { return !multiplicity(i).is_zero(); },
      multiplicity);
}

using Builder = void (*)(const Rows&, const challenges::Challenges&, std::span<XFieldElement>);

// In aux-column order.
constexpr std::array<Builder, kNumAuxColumns> kBuilders = {
    auxiliary_column_input_table_eval_argument,
    auxiliary_column_output_table_eval_argument,
    auxiliary_column_instruction_lookup_argument,
    auxiliary_column_op_stack_table_perm_argument,
    auxiliary_column_ram_table_perm_argument,
    auxiliary_column_jump_stack_table_perm_argument,
    auxiliary_column_hash_input_eval_argument,
    auxiliary_column_hash_digest_eval_argument,
    auxiliary_column_sponge_eval_argument,
    auxiliary_column_for_u32_lookup_argument,
    auxiliary_column_for_clock_jump_difference_lookup_argument,
};
// kBuilders is indexed by aux column number, so a new column needs its builder at the same
// position in the list. This ties the end of the list to the last column.
static_assert(local_index(Aux::ClockJumpDifferenceLookupServerLogDerivative) == kNumAuxColumns - 1);

}  // namespace

static_assert(master_table::TraceTable<ProcessorTable>);

void ProcessorTable::extend(ConstMainView main, AuxView aux,
                            const challenges::Challenges& challenges) {
  master_table::check_views(orvik_air::table::TableId::Processor, main, aux);
  // The builders that work on row pairs write row 0 unconditionally, so an empty table has to stop
  // here.
  LUMERA_CHECK(main.n_rows() > 0, "processor table: no rows to extend");
  const Rows rows(main);
  // One task per column: the builders share `rows` read-only and each writes its own aux column,
  // so they need no locking and may finish in any order.
  lumera::parallel_for(0, kNumAuxColumns, 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t c = lo; c < hi; ++c) {
      kBuilders[c](rows, challenges, aux.contiguous_column(c));
    }
  });
}

}  // namespace orvik_vm::table::processor
