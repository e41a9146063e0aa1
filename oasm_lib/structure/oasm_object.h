// How objects lie in VM memory, and the generators of the VM code that handles them: the size
// code that walks an object from its address and checks every size indicator in it
// (`OasmObject`), and the field access of records (`OasmStruct`). The layout is described in
// oasm_object.md. Thread-safe: descriptors are immutable values; the generators touch only the
// library passed in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "oasm_lib/data_type/data_type.h"
#include "orvik_isa/instruction/labelled_instruction.h"

namespace oasm_lib::library {
class Library;
}

namespace oasm_lib::structure::oasm_object {

using orvik_isa::instruction::LabelledInstruction;

class OasmStruct;

// = 2^28: a size indicator that generated code accepts is below it.
inline constexpr uint64_t kSizeIndicatorBound = uint64_t{1} << 28;

// The type of an object in VM memory: a type of static length, a list, an optional value, a
// pair or a record. Copies are cheap (records are shared, immutable).
class OasmObject {
 public:
  enum class Kind : uint8_t { kStatic, kList, kOption, kPair, kRecord };

  // A type of `static_length` words whose label name is `label_name`.
  [[nodiscard]] static OasmObject static_type(std::string label_name, uint64_t static_length);
  // A primitive: the matching DataType's label name and static length.
  // REQUIRES: one of Bool, U32, U64, U128, I128, Bfe, Xfe, Digest (Panic otherwise).
  [[nodiscard]] static OasmObject primitive(const data_type::DataType& type);
  [[nodiscard]] static OasmObject list(OasmObject element);
  [[nodiscard]] static OasmObject option(OasmObject value);
  // The pair (left, right); the right part lies first in memory.
  [[nodiscard]] static OasmObject pair(OasmObject left, OasmObject right);
  [[nodiscard]] static OasmObject record(OasmStruct record);

  [[nodiscard]] Kind kind() const { return kind_; }

  // Words of every object of the type; absent for lists and optional values, and for pairs and
  // records that hold a part without one.
  [[nodiscard]] std::optional<uint64_t> static_length() const;

  // The name used inside generated labels: a record's declared name, a primitive's
  // label_friendly_name, "tuple_L_{left}_{right}_R" for a pair, "list_L{element}R" for a list,
  // "option_L{value}R" for an optional value.
  [[nodiscard]] std::string label_name() const;

  // Inline code (no label, no return) with stack (…, a) → (…, size): walks the object at a,
  // asserts every size indicator in it and leaves its size in words, indicators included.
  // Writes no memory. Loops and branches it calls are stored in `library` (each label once).
  [[nodiscard]] std::vector<LabelledInstruction> compute_size_and_assert_valid_size_indicator(
      library::Library& library) const;

  // Payloads. REQUIRES: the matching kind (list or option; pair; record), else Panic.
  [[nodiscard]] const OasmObject& element() const;
  [[nodiscard]] const OasmObject& left() const;
  [[nodiscard]] const OasmObject& right() const;
  [[nodiscard]] const OasmStruct& record() const;

 private:
  explicit OasmObject(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::string static_label_name_;  // kStatic
  uint64_t static_length_ = 0;     // kStatic
  // kList, kOption: the element or value; kPair: left, right.
  std::vector<OasmObject> parts_;
  std::shared_ptr<const OasmStruct> record_;  // kRecord
};

struct OasmField {
  std::string name;
  OasmObject type;
};

// A record: named fields in declaration order, laid out in reverse (the last declared field at
// the record's address), a field without static length behind its size indicator.
class OasmStruct {
 public:
  // REQUIRES: field names are distinct (Panic "duplicate field name `{}` for type `{}`").
  OasmStruct(std::string name, std::vector<OasmField> fields);

  [[nodiscard]] const std::string& name() const { return name_; }
  // In declaration order.
  [[nodiscard]] const std::vector<OasmField>& fields() const { return fields_; }
  [[nodiscard]] std::optional<uint64_t> static_length() const;

  // The record rule's size code: as OasmObject's, with error ids 180 (an indicator not below
  // 2^28) and 181 (an indicator that differs from the field's computed size).
  [[nodiscard]] std::vector<LabelledInstruction> compute_size_and_assert_valid_size_indicator(
      library::Library& library) const;

  // (…, a) → (…, f): the address of the named field's data (behind its indicator, if any).
  // Skipped indicators are asserted below 2^28 (error id 184).
  // Panics "unknown field name `{name}` for type `{record}`" for a name it does not hold.
  [[nodiscard]] std::vector<LabelledInstruction> get_field(std::string_view field_name) const;

  // (…, a) → (…, f, z): the field's data address and its size in words (static length, or the
  // indicator read from memory). Indicators met are asserted below 2^28 (error id 185).
  // Panics as get_field.
  [[nodiscard]] std::vector<LabelledInstruction> get_field_with_size(
      std::string_view field_name) const;

  // (…, a) → (…, f_first, …, f_last): the data addresses of all fields in memory order, the
  // field that lies last on top. Indicators of fields passed over are asserted below 2^28
  // (error id 183).
  [[nodiscard]] std::vector<LabelledInstruction> destructure() const;

 private:
  // Index into fields_ of the named field; Panic for an unknown name.
  [[nodiscard]] size_t field_index(std::string_view field_name) const;

  std::string name_;
  std::vector<OasmField> fields_;
};

}  // namespace oasm_lib::structure::oasm_object
