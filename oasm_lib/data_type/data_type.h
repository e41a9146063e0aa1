// DataType: the type of one value that generated Oasm code handles, on the operational stack
// or in VM memory, with its sizes, its label text and the equality-test code generator.
// Thread-safe: plain values; every operation is a pure function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvik_isa/instruction/labelled_instruction.h"

namespace oasm_lib::data_type {

struct ArrayType;
struct StructType;

// A tagged union of thirteen variants. Bool … Digest lie on the stack word by word; List,
// Array, VoidPointer and Struct stand on the stack as one word, a pointer into memory; a Tuple
// stands as its elements side by side. Copies are deep: a DataType owns everything nested in it.
class DataType {
 public:
  // Variant numbers are the positions, counted from 0.
  enum class Kind : uint8_t {
    Bool,
    U32,
    U64,
    U128,
    I128,
    Bfe,
    Xfe,
    Digest,
    List,
    Array,
    Tuple,
    VoidPointer,
    Struct,
  };

  [[nodiscard]] static DataType Bool() { return DataType(Kind::Bool); }
  [[nodiscard]] static DataType U32() { return DataType(Kind::U32); }
  [[nodiscard]] static DataType U64() { return DataType(Kind::U64); }
  [[nodiscard]] static DataType U128() { return DataType(Kind::U128); }
  [[nodiscard]] static DataType I128() { return DataType(Kind::I128); }
  [[nodiscard]] static DataType Bfe() { return DataType(Kind::Bfe); }
  [[nodiscard]] static DataType Xfe() { return DataType(Kind::Xfe); }
  [[nodiscard]] static DataType Digest() { return DataType(Kind::Digest); }
  [[nodiscard]] static DataType VoidPointer() { return DataType(Kind::VoidPointer); }
  [[nodiscard]] static DataType List(DataType element_type);
  [[nodiscard]] static DataType Array(DataType element_type, uint64_t length);
  [[nodiscard]] static DataType Array(ArrayType array_type);
  [[nodiscard]] static DataType Tuple(std::vector<DataType> elements);
  [[nodiscard]] static DataType Struct(StructType struct_type);

  [[nodiscard]] Kind kind() const { return kind_; }

  // The number of operational-stack words a value of the type occupies.
  [[nodiscard]] uint64_t stack_size() const;

  // The number of memory words a value occupies when the type alone fixes it; absent for List
  // and VoidPointer, and for an Array, Tuple or Struct that holds such a type.
  [[nodiscard]] std::optional<uint64_t> static_length() const;

  // The type's name inside Oasm labels, e.g. "list_Lu64R", "array3___digest", "tuple_Lu64___boolR".
  [[nodiscard]] std::string label_friendly_name() const;

  // Payloads. REQUIRES: the matching kind (List or Array; Array; Tuple; Struct), else Panic.
  [[nodiscard]] const DataType& element_type() const;
  [[nodiscard]] uint64_t array_length() const;
  [[nodiscard]] ArrayType array_type() const;
  [[nodiscard]] const std::vector<DataType>& tuple_elements() const;
  [[nodiscard]] StructType struct_type() const;

  friend bool operator==(const DataType&, const DataType&) = default;

 private:
  explicit DataType(Kind kind) : kind_(kind) {}

  Kind kind_;
  // List and Array: the element type; Tuple: the elements; Struct: the field types.
  std::vector<DataType> children_;
  uint64_t array_length_ = 0;
  std::string struct_name_;
  std::vector<std::string> field_names_;
};

struct ArrayType {
  DataType element_type;
  uint64_t length = 0;

  friend bool operator==(const ArrayType&, const ArrayType&) = default;
};

struct StructType {
  std::string name;
  // (field name, type) in declaration order.
  std::vector<std::pair<std::string, DataType>> fields;

  friend bool operator==(const StructType&, const StructType&) = default;
};

// Code that consumes two values of `stack_size` words each from the top of the stack and leaves
// one word: 1 if they agree word by word, else 0. 3·n − 1 instructions for 2 ≤ n ≤ 14.
// Panics with "assertion failed: stack_size + 1 < NUM_OP_STACK_REGISTERS" for n ≥ 15.
[[nodiscard]] std::vector<orvik_isa::instruction::LabelledInstruction> compare_elem_of_stack_size(
    uint64_t stack_size);

}  // namespace oasm_lib::data_type
