/*
 * Turns a list of labelled instructions into a program with resolved call addresses, and derives
 * its words, its digest and its binary encoding. An address counts words, and instructions has one
 * entry per address, so an instruction of size 2 stands there twice. The constructor collects all
 * label addresses before resolving calls, then records the label names and the debug information
 * under the same addresses. The other methods only read that state.
 */
#include "orvik_isa/program/program.h"

#include <fmt/format.h>

#include <type_traits>
#include <unordered_map>
#include <variant>

#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"

namespace orvik_isa::program {
namespace {

using instruction::AnInstruction;
using instruction::ArgumentKind;
using instruction::AssertionErrorId;
using instruction::stack_register_index;
using instruction::word_count_value;

using LabelMap = std::unordered_map<std::string, uint64_t>;

// Merges several lambdas into one overload set for std::visit. An alternative of the variant that
// no lambda accepts is a compile error.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Pass 1: the address of every label.
LabelMap label_addresses(std::span<const LabelledInstruction> items) {
  // A label takes no space, so it gets the address of the next instruction: after a first
  // instruction of size 2 it is 2. A label at the very end gets the total size.
  LabelMap labels;
  uint64_t address = 0;
  for (const LabelledInstruction& item : items) {
    if (const auto* i = std::get_if<AnInstruction<std::string>>(&item.value)) {
      address += i->size();
    } else if (const auto* label = std::get_if<LabelledInstruction::Label>(&item.value)) {
      // A repeated name is refused even if both labels fall on the same address.
      if (!labels.try_emplace(label->name, address).second) {
        throw lumera::Panic("Duplicate label: " + label->name, lumera::Panic::Text::kFormatted);
      }
    }
  }
  return labels;
}

}  // namespace

// Throws lumera::Panic if a label is defined twice or a call names an unknown label.
Program::Program(std::span<const LabelledInstruction> items) {
  // Completed before any call is resolved, so a call may refer to a label further down.
  const LabelMap labels = label_addresses(items);

  // Pass 2: resolve calls, one entry per address.
  for (const LabelledInstruction& item : items) {
    const auto* i = std::get_if<AnInstruction<std::string>>(&item.value);
    if (i == nullptr) continue;
    const Instruction resolved = i->map_call_address([&](const std::string& label) {
      const auto it = labels.find(label);
      if (it == labels.end()) {
        throw lumera::Panic("Label not found: " + label, lumera::Panic::Text::kFormatted);
      }
      return BFieldElement(it->second);
    });
    // Repeating the instruction keeps the index into instructions equal to the address.
    for (std::size_t k = 0; k < resolved.size(); ++k) instructions.push_back(resolved);
  }

  // Pass 3: address to label; of several labels at one address the first in order of the
  // label names is kept.
  for (const auto& [label, address] : labels) {
    const auto [it, inserted] = address_to_label.try_emplace(address, label);
    // The map is unordered, so without this comparison the kept name would depend on iteration
    // order.
    if (!inserted && label < it->second) it->second = label;
  }

  // Pass 4: debug information.
  uint64_t address = 0;
  // A break applies to the next instruction. Several in a row count as one, and one after the last
  // instruction has no effect.
  bool pending_break = false;
  debug_information.breakpoints.reserve(instructions.size());
  for (const LabelledInstruction& item : items) {
    // Type hints are stored under the address of the instruction that follows them, and those
    // sharing an address keep their source order.
    std::visit(
        Overloaded{
            [&](const AnInstruction<std::string>& i) {
              // Pushes one flag per word, so breakpoints stays parallel to instructions.
              for (std::size_t k = 0; k < i.size(); ++k) {
                debug_information.breakpoints.push_back(pending_break);
              }
              address += i.size();
              pending_break = false;
            },
            [](const LabelledInstruction::Label&) {},
            [&](const LabelledInstruction::Break&) { pending_break = true; },
            [&](const TypeHint& hint) { debug_information.type_hints[address].push_back(hint); },
            [&](const AssertionErrorId& id) {
              // The id belongs to the instruction before it, and address - 1 is that instruction's
              // last word: after one of size 2 at address 4, address is 6 and the key is 5. At
              // address 0 the subtraction would wrap, so 0 is used. A second id for the same key
              // replaces the first.
              debug_information.assertion_error_ids[address == 0 ? 0 : address - 1] = id.id;
            },
        },
        item.value);
  }
}

std::vector<BFieldElement> Program::to_bwords() const {
  std::vector<BFieldElement> words;
  words.reserve(instructions.size());
  // Looping over instructions instead would emit the words of a size 2 instruction twice.
  for (const Instruction& i : *this) {
    words.push_back(i.opcode_b());
    if (const std::optional<BFieldElement> arg = i.arg()) words.push_back(*arg);
  }
  return words;
}

// Covers only the words, so label names, breakpoints and hints do not change the digest.
lumera::tip5::Digest Program::hash() const { return lumera::tip5::Tip5::hash_varlen(to_bwords()); }

std::string Program::label_for_address(uint64_t address) const {
  const auto it = address_to_label.find(address);
  return it != address_to_label.end() ? it->second : fmt::format("address_{}", address);
}

// Readers depend on the order of these writes; each collection is preceded by its length.
void Program::encode_binary(lumera::BinaryWriter& w) const {
  w.put_len(instructions.size());
  // Unlike to_bwords(), this writes every entry, repeated ones included, to match the length
  // above.
  for (const Instruction& i : instructions) {
    w.put_variant(i.variant_index());
    switch (i.argument_kind()) {
      case ArgumentKind::kNone: break;
      // Stored less one, so a count of 1 is written as 0.
      case ArgumentKind::kWordCount: w.put_u32(word_count_value(i.word_count()) - 1); break;
      case ArgumentKind::kStackRegister: w.put_u32(stack_register_index(i.stack_register())); break;
      case ArgumentKind::kElement: i.element().encode_binary(w); break;
      case ArgumentKind::kDestination: i.destination().encode_binary(w); break;
    }
  }
  w.put_len(address_to_label.size());
  for (const auto& [address, label] : address_to_label) {
    w.put_u64(address);
    w.put_string(label);
  }
  w.put_len(debug_information.breakpoints.size());
  for (const bool flag : debug_information.breakpoints) w.put_bool(flag);
  w.put_len(debug_information.type_hints.size());
  for (const auto& [address, hints] : debug_information.type_hints) {
    w.put_u64(address);
    w.put_len(hints.size());
    for (const TypeHint& hint : hints) {
      w.put_u64(hint.starting_index);
      w.put_u64(hint.length);
      // The flag tells a reader whether a type name follows, since nothing is written for an
      // absent one.
      w.put_bool(hint.type_name.has_value());
      if (hint.type_name) w.put_string(*hint.type_name);
      w.put_string(hint.variable_name);
    }
  }
  w.put_len(debug_information.assertion_error_ids.size());
  for (const auto& [address, id] : debug_information.assertion_error_ids) {
    w.put_u64(address);
    w.put_variant(0);
    w.put_i128(id);
  }
}

}  // namespace orvik_isa::program
