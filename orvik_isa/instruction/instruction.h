// The Orvik instruction set: the 46 instructions with their opcodes, arguments, sizes and
// stack effects, their text and Debug forms, opcode decoding, and the errors of one VM step
// (`InstructionError`, `OpStackError`, `AssertionError`).
// Plain values; every function is pure. The opcode map is built once, then only read.
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "lumera/math/b_field_element.h"
#include "lumera/panic.h"

namespace orvik_isa::instruction {

using lumera::math::BFieldElement;

// The 46 instructions in their fixed order: the enumerator's value is the variant index
// (0 to 45), also written by the compact binary form of a program.
// clang-format off
enum class InstructionKind : uint8_t {
  Pop, Push, Divine, Pick, Place, Dup, Swap, Halt, Nop, Skiz, Call, Return, Recurse,
  RecurseOrReturn, Assert, ReadMem, WriteMem, Hash, AssertVector, SpongeInit, SpongeAbsorb,
  SpongeAbsorbMem, SpongeSqueeze, Add, AddI, Mul, Invert, Eq, Split, Lt, And, Xor, Log2Floor,
  Pow, DivMod, PopCount, XxAdd, XxMul, XInvert, XbMul, ReadIo, WriteIo, MerkleStep,
  MerkleStepMem, XxDotStep, XbDotStep,
};
// clang-format on
inline constexpr std::size_t kNumInstructions = 46;

// A number of words n = 1 to 5; the enumerator's value is n - 1.
enum class WordCount : uint8_t { N1, N2, N3, N4, N5 };
// One of the sixteen operational-stack registers; the enumerator's value is its number.
// clang-format off
enum class StackRegister : uint8_t {
  ST0, ST1, ST2, ST3, ST4, ST5, ST6, ST7, ST8, ST9, ST10, ST11, ST12, ST13, ST14, ST15,
};
// clang-format on

[[nodiscard]] constexpr uint32_t word_count_value(WordCount n) {
  return static_cast<uint32_t>(n) + 1;
}
[[nodiscard]] constexpr uint32_t stack_register_index(StackRegister r) {
  return static_cast<uint32_t>(r);
}

enum class ArgumentKind : uint8_t { kNone, kWordCount, kStackRegister, kElement, kDestination };

// The constant facts of one instruction. `stack_change` is the stack change of an instruction
// without a word count; with a word count n the change is stack_change * n (so -1 or +1).
struct InstructionInfo {
  std::string_view name;  // the variant name, also the Debug name
  std::string_view mnemonic;
  uint32_t opcode;
  ArgumentKind argument;
  int8_t stack_change;
};

// Indexed by variant index.
inline constexpr std::array<InstructionInfo, kNumInstructions> kInstructionInfo = {{
    {"Pop", "pop", 3, ArgumentKind::kWordCount, -1},
    {"Push", "push", 1, ArgumentKind::kElement, 1},
    {"Divine", "divine", 9, ArgumentKind::kWordCount, 1},
    {"Pick", "pick", 17, ArgumentKind::kStackRegister, 0},
    {"Place", "place", 25, ArgumentKind::kStackRegister, 0},
    {"Dup", "dup", 33, ArgumentKind::kStackRegister, 1},
    {"Swap", "swap", 41, ArgumentKind::kStackRegister, 0},
    {"Halt", "halt", 0, ArgumentKind::kNone, 0},
    {"Nop", "nop", 8, ArgumentKind::kNone, 0},
    {"Skiz", "skiz", 2, ArgumentKind::kNone, -1},
    {"Call", "call", 49, ArgumentKind::kDestination, 0},
    {"Return", "return", 16, ArgumentKind::kNone, 0},
    {"Recurse", "recurse", 24, ArgumentKind::kNone, 0},
    {"RecurseOrReturn", "recurse_or_return", 32, ArgumentKind::kNone, 0},
    {"Assert", "assert", 10, ArgumentKind::kNone, -1},
    {"ReadMem", "read_mem", 57, ArgumentKind::kWordCount, 1},
    {"WriteMem", "write_mem", 11, ArgumentKind::kWordCount, -1},
    {"Hash", "hash", 18, ArgumentKind::kNone, -5},
    {"AssertVector", "assert_vector", 26, ArgumentKind::kNone, -5},
    {"SpongeInit", "sponge_init", 40, ArgumentKind::kNone, 0},
    {"SpongeAbsorb", "sponge_absorb", 34, ArgumentKind::kNone, -10},
    {"SpongeAbsorbMem", "sponge_absorb_mem", 48, ArgumentKind::kNone, 0},
    {"SpongeSqueeze", "sponge_squeeze", 56, ArgumentKind::kNone, 10},
    {"Add", "add", 42, ArgumentKind::kNone, -1},
    {"AddI", "addi", 65, ArgumentKind::kElement, 0},
    {"Mul", "mul", 50, ArgumentKind::kNone, -1},
    {"Invert", "invert", 64, ArgumentKind::kNone, 0},
    {"Eq", "eq", 58, ArgumentKind::kNone, -1},
    {"Split", "split", 4, ArgumentKind::kNone, 1},
    {"Lt", "lt", 6, ArgumentKind::kNone, -1},
    {"And", "and", 14, ArgumentKind::kNone, -1},
    {"Xor", "xor", 22, ArgumentKind::kNone, -1},
    {"Log2Floor", "log_2_floor", 12, ArgumentKind::kNone, 0},
    {"Pow", "pow", 30, ArgumentKind::kNone, -1},
    {"DivMod", "div_mod", 20, ArgumentKind::kNone, 0},
    {"PopCount", "pop_count", 28, ArgumentKind::kNone, 0},
    {"XxAdd", "xx_add", 66, ArgumentKind::kNone, -3},
    {"XxMul", "xx_mul", 74, ArgumentKind::kNone, -3},
    {"XInvert", "x_invert", 72, ArgumentKind::kNone, 0},
    {"XbMul", "xb_mul", 82, ArgumentKind::kNone, -1},
    {"ReadIo", "read_io", 73, ArgumentKind::kWordCount, 1},
    {"WriteIo", "write_io", 19, ArgumentKind::kWordCount, -1},
    {"MerkleStep", "merkle_step", 36, ArgumentKind::kNone, 0},
    {"MerkleStepMem", "merkle_step_mem", 44, ArgumentKind::kNone, 0},
    {"XxDotStep", "xx_dot_step", 80, ArgumentKind::kNone, 0},
    {"XbDotStep", "xb_dot_step", 88, ArgumentKind::kNone, 0},
}};

[[nodiscard]] constexpr const InstructionInfo& info(InstructionKind kind) {
  return kInstructionInfo[static_cast<std::size_t>(kind)];
}

// An instruction whose call destination has type Dest: `std::string` (a label, while code
// is parsed or generated) or `BFieldElement` (a resolved address; see `Instruction`).
// Only the argument of the instruction's own kind is stored; the others stay at their
// defaults, so two instructions are equal exactly when kind and argument are.
template <typename Dest>
class AnInstruction {
 public:
  using Destination = Dest;

  // The instruction with its default argument (N1, ST0, the element 0, a default
  // destination: the empty label or the address 0).
  explicit AnInstruction(InstructionKind kind) : kind_(kind) {}

  // REQUIRES: `kind` takes an argument of the given sort; throws Panic otherwise.
  [[nodiscard]] static AnInstruction with_word_count(InstructionKind kind, WordCount n) {
    check_argument(kind, ArgumentKind::kWordCount);
    AnInstruction i(kind);
    i.small_arg_ = static_cast<uint8_t>(n);
    return i;
  }
  [[nodiscard]] static AnInstruction with_stack_register(InstructionKind kind, StackRegister r) {
    check_argument(kind, ArgumentKind::kStackRegister);
    AnInstruction i(kind);
    i.small_arg_ = static_cast<uint8_t>(r);
    return i;
  }
  [[nodiscard]] static AnInstruction with_element(InstructionKind kind, BFieldElement e) {
    check_argument(kind, ArgumentKind::kElement);
    AnInstruction i(kind);
    i.element_ = e;
    return i;
  }

  [[nodiscard]] static AnInstruction pop(WordCount n) { return with_word_count(K::Pop, n); }
  [[nodiscard]] static AnInstruction divine(WordCount n) { return with_word_count(K::Divine, n); }
  [[nodiscard]] static AnInstruction read_mem(WordCount n) {
    return with_word_count(K::ReadMem, n);
  }
  [[nodiscard]] static AnInstruction write_mem(WordCount n) {
    return with_word_count(K::WriteMem, n);
  }
  [[nodiscard]] static AnInstruction read_io(WordCount n) { return with_word_count(K::ReadIo, n); }
  [[nodiscard]] static AnInstruction write_io(WordCount n) {
    return with_word_count(K::WriteIo, n);
  }
  [[nodiscard]] static AnInstruction pick(StackRegister r) {
    return with_stack_register(K::Pick, r);
  }
  [[nodiscard]] static AnInstruction place(StackRegister r) {
    return with_stack_register(K::Place, r);
  }
  [[nodiscard]] static AnInstruction dup(StackRegister r) { return with_stack_register(K::Dup, r); }
  [[nodiscard]] static AnInstruction swap(StackRegister r) {
    return with_stack_register(K::Swap, r);
  }
  [[nodiscard]] static AnInstruction push(BFieldElement e) { return with_element(K::Push, e); }
  [[nodiscard]] static AnInstruction addi(BFieldElement e) { return with_element(K::AddI, e); }
  [[nodiscard]] static AnInstruction call(Dest destination) {
    AnInstruction i(K::Call);
    i.destination_ = std::move(destination);
    return i;
  }

  [[nodiscard]] InstructionKind kind() const { return kind_; }
  [[nodiscard]] uint32_t variant_index() const { return static_cast<uint32_t>(kind_); }
  // The variant name, which is also the Debug name ("AddI", "Log2Floor").
  [[nodiscard]] std::string_view name() const { return info(kind_).name; }
  [[nodiscard]] std::string_view mnemonic() const { return info(kind_).mnemonic; }
  [[nodiscard]] uint32_t opcode() const { return info(kind_).opcode; }
  [[nodiscard]] BFieldElement opcode_b() const { return BFieldElement(opcode()); }
  [[nodiscard]] ArgumentKind argument_kind() const { return info(kind_).argument; }
  [[nodiscard]] bool has_arg() const { return argument_kind() != ArgumentKind::kNone; }
  // The number of program words: 2 with an argument, else 1.
  [[nodiscard]] std::size_t size() const { return has_arg() ? 2 : 1; }
  // Instruction bit k of the opcode as 0 or 1. REQUIRES: k < 7 (Panic otherwise).
  [[nodiscard]] BFieldElement ib(uint32_t k) const {
    LUMERA_CHECK(k < 7, "instruction bit index must be below 7");
    return BFieldElement((opcode() >> k) & 1);
  }
  // The net change of the operational stack's height.
  [[nodiscard]] int32_t op_stack_size_influence() const {
    const InstructionInfo& i = info(kind_);
    if (i.argument == ArgumentKind::kWordCount) {
      return i.stack_change * static_cast<int32_t>(word_count_value(word_count()));
    }
    return i.stack_change;
  }

  // Accessors of the argument. REQUIRES: the instruction has an argument of that sort.
  [[nodiscard]] WordCount word_count() const {
    check_argument(kind_, ArgumentKind::kWordCount);
    return static_cast<WordCount>(small_arg_);
  }
  [[nodiscard]] StackRegister stack_register() const {
    check_argument(kind_, ArgumentKind::kStackRegister);
    return static_cast<StackRegister>(small_arg_);
  }
  [[nodiscard]] BFieldElement element() const {
    check_argument(kind_, ArgumentKind::kElement);
    return element_;
  }
  [[nodiscard]] const Dest& destination() const {
    check_argument(kind_, ArgumentKind::kDestination);
    return destination_;
  }

  // The argument as a field element: n for a word count, the register number, the element,
  // or the call address; none without an argument.
  [[nodiscard]] std::optional<BFieldElement> arg()
      const requires std::is_same_v<Dest, BFieldElement> {
    switch (argument_kind()) {
      case ArgumentKind::kNone: return std::nullopt;
      case ArgumentKind::kWordCount: return BFieldElement(word_count_value(word_count()));
      case ArgumentKind::kStackRegister: return BFieldElement(small_arg_);
      case ArgumentKind::kElement: return element_;
      case ArgumentKind::kDestination:
        if constexpr (std::is_same_v<Dest, BFieldElement>) return destination_;
        break;
    }
    return std::nullopt;
  }

  // The same instruction with its call destination replaced by f(destination); every other
  // instruction keeps its argument.
  template <typename F>
  [[nodiscard]] auto map_call_address(F&& f) const
      -> AnInstruction<std::decay_t<std::invoke_result_t<F, const Dest&>>> {
    using NewDest = std::decay_t<std::invoke_result_t<F, const Dest&>>;
    if (kind_ == K::Call) return AnInstruction<NewDest>::call(f(destination_));
    AnInstruction<NewDest> out(kind_);
    out.small_arg_ = small_arg_;
    out.element_ = element_;
    return out;
  }

  // Text form: the mnemonic, then for an instruction with an argument a blank and the
  // argument (n, the register number, the element's text form, the label or address).
  [[nodiscard]] std::string to_string() const;
  // Debug form: the variant name, with an argument "(N3)", "(ST15)", "(BFieldElement(7))",
  // a quoted label or the address's debug form in parentheses.
  [[nodiscard]] std::string debug_string() const;

  friend bool operator==(const AnInstruction& a, const AnInstruction& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.argument_kind()) {
      case ArgumentKind::kNone: return true;
      case ArgumentKind::kWordCount:
      case ArgumentKind::kStackRegister: return a.small_arg_ == b.small_arg_;
      case ArgumentKind::kElement: return a.element_ == b.element_;
      case ArgumentKind::kDestination: return a.destination_ == b.destination_;
    }
    return false;
  }

 private:
  template <typename>
  friend class AnInstruction;
  using K = InstructionKind;

  static void check_argument(InstructionKind kind, ArgumentKind wanted) {
    LUMERA_CHECK(info(kind).argument == wanted, "instruction does not take this argument");
  }

  InstructionKind kind_;
  uint8_t small_arg_ = 0;  // word count index or register number
  BFieldElement element_;  // the element of push and addi
  Dest destination_{};     // the destination of call
};

// The executable form, with resolved call addresses.
using Instruction = AnInstruction<BFieldElement>;

template <typename Dest>
std::ostream& operator<<(std::ostream& os, const AnInstruction<Dest>& i) {
  return os << i.to_string();
}

extern template class AnInstruction<std::string>;
extern template class AnInstruction<BFieldElement>;

// The failure of an assertion: the values compared and the error id of the failing
// instruction, if the program's debug information has one.
struct AssertionError {
  BFieldElement expected;
  BFieldElement actual;
  std::optional<__int128> id;

  // "[id] expected E, got A" (the "[id] " only with an id), elements in their text form.
  [[nodiscard]] std::string to_string() const;
  // "AssertionError { expected: BFieldElement(1), actual: BFieldElement(0), id: Some(3) }".
  [[nodiscard]] std::string debug_string() const;
  friend bool operator==(const AssertionError&, const AssertionError&) = default;
};

// A failure of the operational stack.
struct OpStackError {
  enum class Kind : uint8_t { TooShallow, FailedU32Conversion };
  Kind kind = Kind::TooShallow;
  BFieldElement element;  // the element that is no u32 (FailedU32Conversion only)

  [[nodiscard]] static OpStackError too_shallow() { return {Kind::TooShallow, {}}; }
  [[nodiscard]] static OpStackError failed_u32_conversion(BFieldElement e) {
    return {Kind::FailedU32Conversion, e};
  }
  [[nodiscard]] std::string to_string() const;
  [[nodiscard]] std::string debug_string() const;
  friend bool operator==(const OpStackError&, const OpStackError&) = default;
};

// The failure of one instruction step. `value` holds one of sixteen alternatives whose
// index is the declaration order of the error variants.
struct InstructionError {
  struct InvalidOpcode {
    uint32_t opcode;
    friend bool operator==(const InvalidOpcode&, const InvalidOpcode&) = default;
  };
  // A field element decoded as an opcode does not fit in 32 bits (no data).
  struct OutOfRangeOpcode {
    friend bool operator==(const OutOfRangeOpcode&, const OutOfRangeOpcode&) = default;
  };
  struct IllegalArgument {
    Instruction instruction;
    BFieldElement argument;
    friend bool operator==(const IllegalArgument&, const IllegalArgument&) = default;
  };
  struct InstructionPointerOverflow {
    friend bool operator==(const InstructionPointerOverflow&,
                           const InstructionPointerOverflow&) = default;
  };
  struct JumpStackIsEmpty {
    friend bool operator==(const JumpStackIsEmpty&, const JumpStackIsEmpty&) = default;
  };
  struct AssertionFailed {
    AssertionError error;
    friend bool operator==(const AssertionFailed&, const AssertionFailed&) = default;
  };
  // assert_vector failed at the first index i (0 to 4) with stack[i] != stack[i + 5].
  struct VectorAssertionFailed {
    uint64_t index;
    AssertionError error;
    friend bool operator==(const VectorAssertionFailed&, const VectorAssertionFailed&) = default;
  };
  struct InverseOfZero {
    friend bool operator==(const InverseOfZero&, const InverseOfZero&) = default;
  };
  struct DivisionByZero {
    friend bool operator==(const DivisionByZero&, const DivisionByZero&) = default;
  };
  struct SpongeNotInitialized {
    friend bool operator==(const SpongeNotInitialized&, const SpongeNotInitialized&) = default;
  };
  struct LogarithmOfZero {
    friend bool operator==(const LogarithmOfZero&, const LogarithmOfZero&) = default;
  };
  struct EmptyPublicInput {
    uint64_t count;
    friend bool operator==(const EmptyPublicInput&, const EmptyPublicInput&) = default;
  };
  struct EmptySecretInput {
    uint64_t count;
    friend bool operator==(const EmptySecretInput&, const EmptySecretInput&) = default;
  };
  struct EmptySecretDigestInput {
    friend bool operator==(const EmptySecretDigestInput&, const EmptySecretDigestInput&) = default;
  };
  struct MachineHalted {
    friend bool operator==(const MachineHalted&, const MachineHalted&) = default;
  };

  using Value =
      std::variant<InvalidOpcode, OutOfRangeOpcode, IllegalArgument, InstructionPointerOverflow,
                   JumpStackIsEmpty, AssertionFailed, VectorAssertionFailed, InverseOfZero,
                   DivisionByZero, SpongeNotInitialized, LogarithmOfZero, EmptyPublicInput,
                   EmptySecretInput, EmptySecretDigestInput, MachineHalted, OpStackError>;

  // Implicit from any alternative: `return InstructionError::DivisionByZero{};`.
  template <typename T>
  requires std::is_constructible_v<Value, T&&> InstructionError(T&& v)
      : value(std::forward<T>(v)) {}  // NOLINT(google-explicit-constructor)

  // The variant's declaration index, 0 to 15.
  [[nodiscard]] std::size_t index() const { return value.index(); }
  template <typename T>
  [[nodiscard]] bool holds() const {
    return std::holds_alternative<T>(value);
  }
  [[nodiscard]] std::string to_string() const;
  // The variant name and, with a payload, the payloads' Debug forms in parentheses.
  [[nodiscard]] std::string debug_string() const;
  friend bool operator==(const InstructionError&, const InstructionError&) = default;

  Value value;
};

inline std::ostream& operator<<(std::ostream& os, const InstructionError& e) {
  return os << e.to_string();
}

// The map from opcode to the instruction of that opcode with its default argument, one entry
// per instruction. Built on first use, never destroyed.
[[nodiscard]] const std::unordered_map<uint32_t, Instruction>& opcode_to_instruction_map();

// The instruction of `opcode` with its default argument; InvalidOpcode for any other number.
[[nodiscard]] tl::expected<Instruction, InstructionError> instruction_from_opcode(uint32_t opcode);
// As above for a field element; OutOfRangeOpcode when its value exceeds 2^32 - 1.
[[nodiscard]] tl::expected<Instruction, InstructionError> instruction_from_opcode(
    BFieldElement opcode);

// `instruction` with its argument replaced by `arg`: a word count 1 to 5, a register 0 to 15,
// any element or address. IllegalArgument for a value the instruction does not allow,
// including any value for an instruction without an argument.
[[nodiscard]] tl::expected<Instruction, InstructionError> change_arg(const Instruction& instruction,
                                                                     BFieldElement arg);

// Decimal text of a signed 128-bit integer, with "-" when negative.
[[nodiscard]] std::string i128_to_string(__int128 v);

}  // namespace orvik_isa::instruction

// "{}" prints the text form.
template <typename Dest>
struct fmt::formatter<orvik_isa::instruction::AnInstruction<Dest>>
    : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const orvik_isa::instruction::AnInstruction<Dest>& i, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(i.to_string(), ctx);
  }
};
