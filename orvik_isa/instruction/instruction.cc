/*
 * Turns instructions and their errors into text, and turns opcodes and field elements back into
 * instructions. The types here have two text forms: to_string for people and debug_string for a
 * structural form that shows variant names and payloads, and the error texts are built from those
 * of the instructions and elements they carry. Decoding relies on kInstructionInfo being in
 * InstructionKind order, since a position in that table is cast directly to a kind. Failures of
 * decoding or argument replacement are returned as InstructionError values in tl::expected.
 */
#include "orvik_isa/instruction/instruction.h"

#include <fmt/format.h>

#include <algorithm>

namespace orvik_isa::instruction {
namespace {

// Wraps the text in double quotes and puts a backslash before each quote or backslash inside, so
// a"b becomes "a\"b". Other characters are copied as they are.
std::string debug_quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// These overloads let the single template body below serve labels and addresses alike: the type of
// destination_ picks the function. Only the debug form of a label is quoted.
std::string destination_text(const std::string& label) { return label; }
std::string destination_text(BFieldElement address) { return address.to_string(); }
std::string destination_debug(const std::string& label) { return debug_quoted(label); }
std::string destination_debug(BFieldElement address) { return address.debug_string(); }

// Opcode to variant index + 1; 0 marks a number that is no opcode.
constexpr std::array<uint8_t, 128> kOpcodeToIndex = [] {
  std::array<uint8_t, 128> table{};
  for (std::size_t i = 0; i < kNumInstructions; ++i) {
    // Storing i + 1 keeps 0 free to mean "no opcode", so variant 0 is stored as 1. The table is
    // built at compile time, where an opcode of 128 or more would be an out-of-bounds write and
    // stop the build. Opcodes must be distinct, or a later variant would replace an earlier one
    // here.
    table[kInstructionInfo[i].opcode] = static_cast<uint8_t>(i + 1);
  }
  return table;
}();

}  // namespace

// Writes the mnemonic, then a space and the argument if there is one. argument_kind() decides
// which member is read, so only the member that belongs to the instruction's kind is used.
template <typename Dest>
std::string AnInstruction<Dest>::to_string() const {
  const std::string_view m = mnemonic();
  switch (argument_kind()) {
    case ArgumentKind::kNone: return std::string(m);
    case ArgumentKind::kWordCount: return fmt::format("{} {}", m, word_count_value(word_count()));
    case ArgumentKind::kStackRegister: return fmt::format("{} {}", m, small_arg_);
    case ArgumentKind::kElement: return fmt::format("{} {}", m, element_.to_string());
    case ArgumentKind::kDestination: return fmt::format("{} {}", m, destination_text(destination_));
  }
  // Reached only if argument_kind() matches none of the cases. Leaving out a default lets
  // compilers that check enum switches report a kind added later.
  return std::string(m);
}

// Uses the variant name instead of the mnemonic and puts the argument in parentheses. Counts get
// the prefix N and stack registers ST, so a register argument of 3 ends in "(ST3)".
template <typename Dest>
std::string AnInstruction<Dest>::debug_string() const {
  const std::string_view n = name();
  switch (argument_kind()) {
    case ArgumentKind::kNone: return std::string(n);
    case ArgumentKind::kWordCount: return fmt::format("{}(N{})", n, word_count_value(word_count()));
    case ArgumentKind::kStackRegister: return fmt::format("{}(ST{})", n, small_arg_);
    case ArgumentKind::kElement: return fmt::format("{}({})", n, element_.debug_string());
    case ArgumentKind::kDestination:
      return fmt::format("{}({})", n, destination_debug(destination_));
  }
  return std::string(n);
}

// The member templates are defined in this source file, so other files can link only against the
// instantiations listed here. Another destination type needs its own line, plus destination_text
// and destination_debug overloads.
template class AnInstruction<std::string>;
template class AnInstruction<BFieldElement>;

std::string i128_to_string(__int128 v) {
  // Work on the magnitude as unsigned, which also holds -2^127.
  unsigned __int128 magnitude =
      v < 0 ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(v)
            : static_cast<unsigned __int128>(v);
  // The largest magnitude, 2^127, has 39 decimal digits, so 40 characters are enough. The sign
  // goes directly into the result and needs no room here.
  char digits[40];
  int n = 0;
  // Digits come out lowest first and are read back in reverse: -42 stores '2' then '4', and the
  // result is "-42". Testing after the first round makes zero yield "0" instead of an empty
  // string.
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  std::string out = v < 0 ? "-" : "";
  while (n > 0) out += digits[--n];
  return out;
}

std::string AssertionError::to_string() const {
  // This tests whether an id is present, not its value, so an id of 0 still prints as "[0] ".
  // Without an id the prefix is empty and the text starts with "expected".
  const std::string prefix = id ? fmt::format("[{}] ", i128_to_string(*id)) : std::string();
  return fmt::format("{}expected {}, got {}", prefix, expected.to_string(), actual.to_string());
}

std::string AssertionError::debug_string() const {
  const std::string id_text = id ? fmt::format("Some({})", i128_to_string(*id)) : "None";
  // fmt prints doubled braces as single ones; the remaining {} pairs take the three values.
  return fmt::format("AssertionError {{ expected: {}, actual: {}, id: {} }}",
                     expected.debug_string(), actual.debug_string(), id_text);
}

std::string OpStackError::to_string() const {
  // The element matters only for the failed conversion, so it is left out of the text for a stack
  // that is too shallow.
  if (kind == Kind::TooShallow) return "operational stack is too shallow";
  return fmt::format("failed to convert BFieldElement {} into u32", element.to_string());
}

std::string OpStackError::debug_string() const {
  if (kind == Kind::TooShallow) return "TooShallow";
  return fmt::format("FailedU32Conversion({})", element.debug_string());
}

// std::visit picks the overload for the alternative held in value. Each alternative must be
// accepted by some overload, so a new error type without one here and in debug_string does not
// compile.
std::string InstructionError::to_string() const {
  using E = InstructionError;
  struct Text {
    std::string operator()(const E::InvalidOpcode& e) const {
      return fmt::format("opcode {} is invalid", e.opcode);
    }
    std::string operator()(const E::OutOfRangeOpcode&) const {
      return "opcode is out of range: out of range integral type conversion attempted";
    }
    std::string operator()(const E::IllegalArgument& e) const {
      return fmt::format("invalid argument {} for instruction `{}`", e.argument.to_string(),
                         e.instruction.to_string());
    }
    std::string operator()(const E::InstructionPointerOverflow&) const {
      return "instruction pointer points outside of program";
    }
    std::string operator()(const E::JumpStackIsEmpty&) const { return "jump stack is empty"; }
    std::string operator()(const E::AssertionFailed& e) const {
      return "assertion failed: " + e.error.to_string();
    }
    // The compared elements lie five places apart, so only the lower index is stored: index 2
    // prints "stack[2] != stack[7]".
    std::string operator()(const E::VectorAssertionFailed& e) const {
      return fmt::format("vector assertion failed because stack[{}] != stack[{}]: {}", e.index,
                         e.index + 5, e.error.to_string());
    }
    std::string operator()(const E::InverseOfZero&) const {
      return "0 does not have a multiplicative inverse";
    }
    std::string operator()(const E::DivisionByZero&) const { return "division by 0 is impossible"; }
    std::string operator()(const E::SpongeNotInitialized&) const {
      return "the Sponge state must be initialized before it can be used";
    }
    std::string operator()(const E::LogarithmOfZero&) const {
      return "the logarithm of 0 does not exist";
    }
    std::string operator()(const E::EmptyPublicInput& e) const {
      return fmt::format("public input buffer is empty after {} reads", e.count);
    }
    std::string operator()(const E::EmptySecretInput& e) const {
      return fmt::format("secret input buffer is empty after {} reads", e.count);
    }
    std::string operator()(const E::EmptySecretDigestInput&) const {
      return "no more secret digests available";
    }
    std::string operator()(const E::MachineHalted&) const {
      return "Orvik VM has halted and cannot execute any further instructions";
    }
    std::string operator()(const OpStackError& e) const { return e.to_string(); }
  };
  return std::visit(Text{}, value);
}

// The structural counterpart of to_string, with the same dispatch. Nested errors are wrapped in
// the name of their alternative, whereas to_string passes the text of an OpStackError through
// unchanged.
std::string InstructionError::debug_string() const {
  using E = InstructionError;
  struct Debug {
    std::string operator()(const E::InvalidOpcode& e) const {
      return fmt::format("InvalidOpcode({})", e.opcode);
    }
    std::string operator()(const E::OutOfRangeOpcode&) const {
      return "OutOfRangeOpcode(TryFromIntError(()))";
    }
    // The instruction comes first here, while the readable text above names the argument first.
    std::string operator()(const E::IllegalArgument& e) const {
      return fmt::format("IllegalArgument({}, {})", e.instruction.debug_string(),
                         e.argument.debug_string());
    }
    std::string operator()(const E::InstructionPointerOverflow&) const {
      return "InstructionPointerOverflow";
    }
    std::string operator()(const E::JumpStackIsEmpty&) const { return "JumpStackIsEmpty"; }
    std::string operator()(const E::AssertionFailed& e) const {
      return "AssertionFailed(" + e.error.debug_string() + ")";
    }
    std::string operator()(const E::VectorAssertionFailed& e) const {
      return fmt::format("VectorAssertionFailed({}, {})", e.index, e.error.debug_string());
    }
    std::string operator()(const E::InverseOfZero&) const { return "InverseOfZero"; }
    std::string operator()(const E::DivisionByZero&) const { return "DivisionByZero"; }
    std::string operator()(const E::SpongeNotInitialized&) const { return "SpongeNotInitialized"; }
    std::string operator()(const E::LogarithmOfZero&) const { return "LogarithmOfZero"; }
    std::string operator()(const E::EmptyPublicInput& e) const {
      return fmt::format("EmptyPublicInput({})", e.count);
    }
    std::string operator()(const E::EmptySecretInput& e) const {
      return fmt::format("EmptySecretInput({})", e.count);
    }
    std::string operator()(const E::EmptySecretDigestInput&) const {
      return "EmptySecretDigestInput";
    }
    std::string operator()(const E::MachineHalted&) const { return "MachineHalted"; }
    std::string operator()(const OpStackError& e) const {
      return "OpStackError(" + e.debug_string() + ")";
    }
  };
  return std::visit(Debug{}, value);
}

// The map is built on the first call, and C++ makes that initialisation of a local static
// thread-safe. The returned reference stays valid until the process ends. The instructions in it
// are built from their kind alone; change_arg can give them an argument.
const std::unordered_map<uint32_t, Instruction>& opcode_to_instruction_map() {
  // Leaked on purpose: a read-only cache that must outlive every static destructor.
  static const auto* const kMap = [] {
    auto* map = new std::unordered_map<uint32_t, Instruction>();
    for (std::size_t i = 0; i < kNumInstructions; ++i) {
      map->emplace(kInstructionInfo[i].opcode, Instruction(static_cast<InstructionKind>(i)));
    }
    return map;
  }();
  return *kMap;
}

tl::expected<Instruction, InstructionError> instruction_from_opcode(uint32_t opcode) {
  // The map's contents, read from a constant table: the hot path of table code.
  if (opcode >= kOpcodeToIndex.size() || kOpcodeToIndex[opcode] == 0) {
    return tl::unexpected(InstructionError::InvalidOpcode{opcode});
  }
  // Undoes the + 1 of the table. The zero entry has been ruled out above, so the result can't
  // become -1.
  return Instruction(static_cast<InstructionKind>(kOpcodeToIndex[opcode] - 1));
}

tl::expected<Instruction, InstructionError> instruction_from_opcode(BFieldElement opcode) {
  const uint64_t v = opcode.value();
  // Without this check the cast would drop the high bits, and 2^32 + 5 would be decoded as opcode
  // 5. Values that fit in 32 bits but are no opcode are reported as InvalidOpcode by the other
  // overload.
  if (v > 0xFFFF'FFFFull) return tl::unexpected(InstructionError::OutOfRangeOpcode{});
  return instruction_from_opcode(static_cast<uint32_t>(v));
}

// Builds a new instruction with the given argument and leaves the one passed in unchanged. An
// instruction without an argument can't be given one, and a value outside the range for the
// argument kind is refused.
tl::expected<Instruction, InstructionError> change_arg(const Instruction& instruction,
                                                       BFieldElement arg) {
  // Builds the error only when it is needed. It carries the original instruction and the rejected
  // argument, which both text forms print.
  const auto illegal = [&] {
    return tl::unexpected(InstructionError(InstructionError::IllegalArgument{instruction, arg}));
  };
  const uint64_t v = arg.value();
  switch (instruction.argument_kind()) {
    case ArgumentKind::kNone: return illegal();
    case ArgumentKind::kWordCount:
      // Counts run from 1 to 5 but their enumerators from 0 to 4, so 5 becomes 4. Refusing 0 first
      // keeps the unsigned v - 1 from wrapping around.
      if (v < 1 || v > 5) return illegal();
      return Instruction::with_word_count(instruction.kind(), static_cast<WordCount>(v - 1));
    case ArgumentKind::kStackRegister:
      // Registers are numbered from 0 to 15 and need no offset. As v is unsigned, only the upper
      // bound has to be tested.
      if (v > 15) return illegal();
      return Instruction::with_stack_register(instruction.kind(), static_cast<StackRegister>(v));
    case ArgumentKind::kElement: return Instruction::with_element(instruction.kind(), arg);
    // Unlike the other cases this one doesn't pass the kind on, so it relies on call being the
    // only instruction with a destination argument.
    case ArgumentKind::kDestination: return Instruction::call(arg);
  }
  return illegal();
}

}  // namespace orvik_isa::instruction
