// Program: an assembled Orvik program, one instruction per address with every call
// resolved, the labels of the addresses and the debug information. Immutable after
// construction; any number of threads may read it. The binary form is described in
// program_binary.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "orvik_isa/instruction/instruction.h"
#include "orvik_isa/instruction/labelled_instruction.h"

namespace orvik_isa::program {

using instruction::Instruction;
using instruction::LabelledInstruction;
using instruction::TypeHint;
using lumera::math::BFieldElement;

struct DebugInformation {
  // One flag per address: set on every address of an instruction that a break precedes.
  std::vector<bool> breakpoints;
  // The hints written before the instruction at an address, in text order.
  std::map<uint64_t, std::vector<TypeHint>> type_hints;
  // The error id written after the assertion at an address.
  std::map<uint64_t, __int128> assertion_error_ids;

  friend bool operator==(const DebugInformation&, const DebugInformation&) = default;
};

class Program {
 public:
  // The empty program.
  Program() = default;
  // Assembles a listing. Panics "Duplicate label: <label>" for a label defined twice (the
  // first repetition), then "Label not found: <label>" for the first call of an undefined
  // label.
  explicit Program(std::span<const LabelledInstruction> labelled_instructions);

  // One entry per address; a two-word instruction stands at both of its addresses.
  std::vector<Instruction> instructions;
  std::map<uint64_t, std::string> address_to_label;
  DebugInformation debug_information;

  // The number of addresses.
  [[nodiscard]] std::size_t len() const { return instructions.size(); }
  [[nodiscard]] bool empty() const { return instructions.empty(); }

  // The word form: per instruction its opcode, then its argument if it has one; one word
  // per address.
  [[nodiscard]] std::vector<BFieldElement> to_bwords() const;
  // The program digest: the variable-length Tip5 hash of the word form.
  [[nodiscard]] lumera::tip5::Digest hash() const;
  // The label at `address`, or "address_" and the address in decimal.
  [[nodiscard]] std::string label_for_address(uint64_t address) const;

  // Walks the instructions once each, in address order, advancing by their sizes.
  class InstructionIter {
   public:
    using value_type = Instruction;
    using difference_type = std::ptrdiff_t;
    InstructionIter() = default;
    InstructionIter(const std::vector<Instruction>* instructions, std::size_t address)
        : instructions_(instructions), address_(address) {}
    [[nodiscard]] const Instruction& operator*() const { return (*instructions_)[address_]; }
    [[nodiscard]] const Instruction* operator->() const { return &**this; }
    InstructionIter& operator++() {
      address_ += (*instructions_)[address_].size();
      return *this;
    }
    InstructionIter operator++(int) {
      InstructionIter old = *this;
      ++*this;
      return old;
    }
    // The address of the current instruction.
    [[nodiscard]] std::size_t address() const { return address_; }
    friend bool operator==(const InstructionIter& a, const InstructionIter& b) {
      return a.address_ == b.address_;
    }

   private:
    const std::vector<Instruction>* instructions_ = nullptr;
    std::size_t address_ = 0;
  };
  [[nodiscard]] InstructionIter begin() const { return {&instructions, 0}; }
  [[nodiscard]] InstructionIter end() const { return {&instructions, instructions.size()}; }

  // Appends the compact binary form.
  void encode_binary(lumera::BinaryWriter& w) const;

  friend bool operator==(const Program&, const Program&) = default;
};

}  // namespace orvik_isa::program
