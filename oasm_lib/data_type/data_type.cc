/*
 * Turns type descriptions into stack sizes, memory sizes and label text, and generates the code
 * that tests two values for equality. The factories store nested types in the one vector
 * children_, whose meaning depends on kind_, so a type is a tree, and the size and label methods
 * walk it recursively. The payload accessors check kind_ before they read the shared fields. The
 * comparison generator takes a plain word count, not a DataType.
 */
#include "oasm_lib/data_type/data_type.h"

#include <fmt/format.h>

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::data_type {

using orvik_isa::instruction::LabelledInstruction;

DataType DataType::List(DataType element_type) {
  DataType t(Kind::List);
  t.children_.push_back(std::move(element_type));
  return t;
}

DataType DataType::Array(DataType element_type, uint64_t length) {
  DataType t(Kind::Array);
  t.children_.push_back(std::move(element_type));
  t.array_length_ = length;
  return t;
}

DataType DataType::Array(ArrayType array_type) {
  return Array(std::move(array_type.element_type), array_type.length);
}

DataType DataType::Tuple(std::vector<DataType> elements) {
  DataType t(Kind::Tuple);
  t.children_ = std::move(elements);
  return t;
}

DataType DataType::Struct(StructType struct_type) {
  DataType t(Kind::Struct);
  t.struct_name_ = std::move(struct_type.name);
  // Names and types go into two parallel vectors, where index i means the same field in both;
  // struct_type() pairs them again by that index.
  for (auto& [name, type] : struct_type.fields) {
    t.field_names_.push_back(std::move(name));
    t.children_.push_back(std::move(type));
  }
  return t;
}

// Tuples add up their elements' stack sizes, so (U64, Bool) gives 2 + 1 = 3 and a List inside a
// tuple adds 1. The default branch dereferences static_length(), so a kind that has no fixed
// length needs its own case here.
uint64_t DataType::stack_size() const {
  switch (kind_) {
    case Kind::List:
    case Kind::Array:
    case Kind::VoidPointer:
    case Kind::Struct: return 1;
    case Kind::Tuple: {
      uint64_t sum = 0;
      for (const DataType& e : children_) sum += e.stack_size();
      return sum;
    }
    default: return *static_length();
  }
}

// Counts words in memory, so an array of 3 digests gives 3 · 5 = 15 although its stack size is 1.
// One element without a fixed length makes the whole result absent, even for an array of length 0,
// because the element is examined before the multiplication.
std::optional<uint64_t> DataType::static_length() const {
  switch (kind_) {
    case Kind::Bool:
    case Kind::U32:
    case Kind::Bfe: return 1;
    case Kind::U64: return 2;
    case Kind::Xfe: return 3;
    case Kind::U128:
    case Kind::I128: return 4;
    case Kind::Digest: return 5;
    case Kind::List:
    case Kind::VoidPointer: return std::nullopt;
    case Kind::Array: {
      const std::optional<uint64_t> element = children_.front().static_length();
      if (!element) return std::nullopt;
      return *element * array_length_;
    }
    case Kind::Tuple:
    case Kind::Struct: {
      uint64_t sum = 0;
      for (const DataType& e : children_) {
        const std::optional<uint64_t> len = e.static_length();
        if (!len) return std::nullopt;
        sum += *len;
      }
      return sum;
    }
  }
  lumera::panic("unknown DataType variant");
}

// L and R bracket the nested names, which keeps a list of tuples distinct from a tuple that starts
// with a list. A struct contributes its name unchanged and without its fields.
std::string DataType::label_friendly_name() const {
  switch (kind_) {
    case Kind::Bool: return "bool";
    case Kind::U32: return "u32";
    case Kind::U64: return "u64";
    case Kind::U128: return "u128";
    case Kind::I128: return "i128";
    case Kind::Bfe: return "bfe";
    case Kind::Xfe: return "xfe";
    case Kind::Digest: return "digest";
    case Kind::VoidPointer: return "void_pointer";
    case Kind::List: return "list_L" + children_.front().label_friendly_name() + "R";
    case Kind::Array:
      return fmt::format("array{}___{}", array_length_, children_.front().label_friendly_name());
    case Kind::Tuple: {
      std::string name = "tuple_L";
      for (size_t i = 0; i < children_.size(); ++i) {
        if (i > 0) name += "___";
        name += children_[i].label_friendly_name();
      }
      return name + "R";
    }
    case Kind::Struct: return struct_name_;
  }
  lumera::panic("unknown DataType variant");
}

// The reference points into this object's children_, so it must not outlive the DataType.
const DataType& DataType::element_type() const {
  LUMERA_CHECK(kind_ == Kind::List || kind_ == Kind::Array, "DataType has no element type");
  return children_.front();
}

uint64_t DataType::array_length() const {
  LUMERA_CHECK(kind_ == Kind::Array, "DataType is not an array");
  return array_length_;
}

ArrayType DataType::array_type() const {
  LUMERA_CHECK(kind_ == Kind::Array, "DataType is not an array");
  return ArrayType{children_.front(), array_length_};
}

const std::vector<DataType>& DataType::tuple_elements() const {
  LUMERA_CHECK(kind_ == Kind::Tuple, "DataType is not a tuple");
  return children_;
}

StructType DataType::struct_type() const {
  LUMERA_CHECK(kind_ == Kind::Struct, "DataType is not a struct");
  StructType s{struct_name_, {}};
  for (size_t i = 0; i < children_.size(); ++i)
    s.fields.emplace_back(field_names_[i], children_[i]);
  return s;
}

// With n = 2 the stack, top last, is a0 a1 b0 b1. `swap 3` gives b1 a1 b0 a0, `eq` leaves b1 a1
// r0, `swap 2` gives r0 a1 b1, `eq` leaves r0 r1, and `mul` joins them.
std::vector<LabelledInstruction> compare_elem_of_stack_size(uint64_t stack_size) {
  // The stack holds A (pushed first) and B on top. `swap n+1` brings the word of A at the same
  // position next to B's top word, `eq` replaces the pair by 1 or 0; the last pair needs only
  // `swap 2`. The n results are multiplied together.
  constexpr uint64_t kNumOpStackRegisters = 16;
  // Two empty values agree, and nothing is consumed.
  if (stack_size == 0) return assembly::code(" push  1 ");
  if (stack_size == 1) return assembly::code(" eq ");
  // `swap` reaches at most register 15, so n = 14 with `swap 15` is the largest size.
  LUMERA_CHECK(stack_size + 1 < kNumOpStackRegisters,
               "assertion failed: stack_size + 1 < NUM_OP_STACK_REGISTERS");

  const std::vector<LabelledInstruction> swap_eq = assembly::code(" swap {}  eq ", stack_size + 1);
  const std::vector<LabelledInstruction> last_pair = assembly::code(" swap  2  eq ");
  const std::vector<LabelledInstruction> mul = assembly::code("mul");
  std::vector<LabelledInstruction> out;
  // Two instructions for each of n pairs plus n − 1 multiplications: 10 + 4 = 14 for n = 5.
  out.reserve(3 * stack_size - 1);
  for (uint64_t i = 0; i + 1 < stack_size; ++i)
    out.insert(out.end(), swap_eq.begin(), swap_eq.end());
  out.insert(out.end(), last_pair.begin(), last_pair.end());
  for (uint64_t i = 0; i + 1 < stack_size; ++i) out.insert(out.end(), mul.begin(), mul.end());
  return out;
}

}  // namespace oasm_lib::data_type
