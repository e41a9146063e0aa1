// The side events of one VM instruction, handed to the execution trace in order, and the
// small fixed-capacity list that carries them out of a step. Plain values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>

#include "lumera/math/b_field_element.h"
#include "lumera/panic.h"
#include "orvik_isa/instruction/instruction.h"
#include "orvik_isa/op_stack/op_stack.h"
#include "orvik_vm/aet/hash_rows.h"

namespace orvik_vm::aet {

using lumera::math::BFieldElement;
using orvik_isa::instruction::Instruction;
using orvik_isa::op_stack::UnderflowIO;

// One operation of the u32 co-processor: the instruction (without argument) and its operands.
struct U32Entry {
  Instruction instruction;
  BFieldElement lhs;
  BFieldElement rhs;
  friend bool operator==(const U32Entry&, const U32Entry&) = default;
};

struct U32EntryHash {
  [[nodiscard]] std::size_t operator()(const U32Entry& e) const {
    uint64_t h = e.instruction.opcode();
    h = h * 0x9E37'79B9'7F4A'7C15ull ^ e.lhs.raw();
    h = (h ^ (h >> 29)) * 0xBF58'476D'1CE4'E5B9ull ^ e.rhs.raw();
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

// One word moving between the registers and the underflow memory, at `stack_pointer`.
struct OpStackEntry {
  uint32_t clock;
  BFieldElement stack_pointer;
  UnderflowIO underflow_io;
  friend bool operator==(const OpStackEntry&, const OpStackEntry&) = default;
};

// One memory access, made at `clock`.
struct RamTableCall {
  uint32_t clock;
  BFieldElement pointer;
  BFieldElement value;
  bool is_write;
  friend bool operator==(const RamTableCall&, const RamTableCall&) = default;
};

// sponge_init reset the sponge.
struct SpongeReset {
  friend bool operator==(const SpongeReset&, const SpongeReset&) = default;
};

// One Tip5 permutation with its six states, recorded under `instruction` (hash,
// sponge_absorb or sponge_squeeze).
struct PermutationTraceCall {
  Instruction instruction;
  std::unique_ptr<PermutationTrace> trace;
};

struct U32Call {
  U32Entry entry;
  friend bool operator==(const U32Call&, const U32Call&) = default;
};

struct OpStackCall {
  OpStackEntry entry;
  friend bool operator==(const OpStackCall&, const OpStackCall&) = default;
};

struct RamCall {
  RamTableCall call;
  friend bool operator==(const RamCall&, const RamCall&) = default;
};

using CoProcessorCall =
    std::variant<SpongeReset, PermutationTraceCall, U32Call, OpStackCall, RamCall>;

// The calls of one step, in order. No instruction makes more than 11 (sponge_absorb with ten
// underflow reads, read_mem 5 with its writes); pushing beyond the capacity panics.
class CoProcessorCalls {
 public:
  static constexpr std::size_t kCapacity = 16;

  CoProcessorCalls() = default;
  CoProcessorCalls(const CoProcessorCalls&) = delete;
  CoProcessorCalls& operator=(const CoProcessorCalls&) = delete;
  CoProcessorCalls(CoProcessorCalls&& other) noexcept : size_(other.size_) {
    for (std::size_t i = 0; i < size_; ++i) new (slot(i)) CoProcessorCall(std::move(other[i]));
    other.clear();
  }
  CoProcessorCalls& operator=(CoProcessorCalls&& other) noexcept {
    if (this != &other) {
      clear();
      for (std::size_t i = 0; i < other.size_; ++i) {
        new (slot(i)) CoProcessorCall(std::move(other[i]));
      }
      size_ = other.size_;
      other.clear();
    }
    return *this;
  }
  ~CoProcessorCalls() { clear(); }

  template <typename T>
  void push_back(T&& call) {
    LUMERA_CHECK(size_ < kCapacity, "too many co-processor calls in one step");
    new (slot(size_)) CoProcessorCall(std::forward<T>(call));
    ++size_;
  }
  void append(CoProcessorCalls&& other) {
    for (std::size_t i = 0; i < other.size_; ++i) push_back(std::move(other[i]));
    other.clear();
  }
  void clear() {
    for (std::size_t i = 0; i < size_; ++i) (*this)[i].~CoProcessorCall();
    size_ = 0;
  }

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] CoProcessorCall& operator[](std::size_t i) {
    return *std::launder(reinterpret_cast<CoProcessorCall*>(slot(i)));
  }
  [[nodiscard]] const CoProcessorCall& operator[](std::size_t i) const {
    return *std::launder(reinterpret_cast<const CoProcessorCall*>(slot(i)));
  }
  [[nodiscard]] CoProcessorCall* begin() { return size_ ? &(*this)[0] : nullptr; }
  [[nodiscard]] CoProcessorCall* end() { return begin() + size_; }
  [[nodiscard]] const CoProcessorCall* begin() const { return size_ ? &(*this)[0] : nullptr; }
  [[nodiscard]] const CoProcessorCall* end() const { return begin() + size_; }

 private:
  void* slot(std::size_t i) { return storage_ + i * sizeof(CoProcessorCall); }
  const void* slot(std::size_t i) const { return storage_ + i * sizeof(CoProcessorCall); }

  alignas(CoProcessorCall) unsigned char storage_[kCapacity * sizeof(CoProcessorCall)];
  std::size_t size_ = 0;
};

}  // namespace orvik_vm::aet
