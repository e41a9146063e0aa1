/*
 * Describes how objects are laid out in VM memory and generates code to measure them and reach
 * their fields. An OasmObject is a tree of parts that reports its static length and label name and
 * passes size computation to the generator for its kind. An OasmStruct lays out named fields in
 * reverse declaration order, each variable one behind a size indicator. Its size code compares the
 * indicators with computed sizes, while field access only bounds those it reads. Both paths
 * collect static words and emit them as one addition where possible.
 */
#include "oasm_lib/structure/oasm_object.h"

#include <fmt/format.h>

#include <span>
#include <utility>

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/structure/manual_oasm_object_implementations.h"

namespace oasm_lib::structure::oasm_object {

namespace manual = manual_oasm_object_implementations;
using assembly::code;
using data_type::DataType;

namespace {

// Moves the instructions out of `more`, which is taken by value, so a caller's named vector is
// untouched unless it is moved in.
void append(std::vector<LabelledInstruction>& out, std::vector<LabelledInstruction> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// hint (f): Pointer at 0.
std::vector<LabelledInstruction> pointer_hint(const std::string& field_name) {
  return code("hint {}: Pointer = stack[0]", field_name);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// OasmObject

OasmObject OasmObject::static_type(std::string label_name, uint64_t static_length) {
  OasmObject t(Kind::kStatic);
  t.static_label_name_ = std::move(label_name);
  t.static_length_ = static_length;
  return t;
}

// The static length is dereferenced without a check, so a kind may be listed here only if it has
// one. Other kinds panic and have to be built through the other factories.
OasmObject OasmObject::primitive(const DataType& type) {
  switch (type.kind()) {
    case DataType::Kind::Bool:
    case DataType::Kind::U32:
    case DataType::Kind::U64:
    case DataType::Kind::U128:
    case DataType::Kind::I128:
    case DataType::Kind::Bfe:
    case DataType::Kind::Xfe:
    case DataType::Kind::Digest:
      return static_type(type.label_friendly_name(), *type.static_length());
    default: lumera::panic_fmt("`{}` is not a primitive type", type.label_friendly_name());
  }
}

OasmObject OasmObject::list(OasmObject element) {
  OasmObject t(Kind::kList);
  t.parts_.push_back(std::move(element));
  return t;
}

OasmObject OasmObject::option(OasmObject value) {
  OasmObject t(Kind::kOption);
  t.parts_.push_back(std::move(value));
  return t;
}

OasmObject OasmObject::pair(OasmObject left, OasmObject right) {
  OasmObject t(Kind::kPair);
  t.parts_.push_back(std::move(left));
  t.parts_.push_back(std::move(right));
  return t;
}

// The record is held by shared pointer to const, so copies of the object share one descriptor that
// cannot change under them.
OasmObject OasmObject::record(OasmStruct record) {
  OasmObject t(Kind::kRecord);
  t.record_ = std::make_shared<const OasmStruct>(std::move(record));
  return t;
}

// Lists and optional values have no static length even when their parts do, since the count or
// discriminant is known only in memory. A pair has one only if both parts do: a digest and a u64
// give 5 + 2 = 7.
std::optional<uint64_t> OasmObject::static_length() const {
  switch (kind_) {
    case Kind::kStatic: return static_length_;
    case Kind::kList:
    case Kind::kOption: return std::nullopt;
    case Kind::kPair: {
      const auto l = parts_[0].static_length();
      const auto r = parts_[1].static_length();
      if (!l || !r) return std::nullopt;
      return *l + *r;
    }
    case Kind::kRecord: return record_->static_length();
  }
  lumera::panic("unknown object kind");
}

// The result becomes part of library labels, so it must tell apart types whose size code differs.
// Nested types are bracketed by L and R; a record contributes its name alone, so two records of
// the same name produce the same labels.
std::string OasmObject::label_name() const {
  switch (kind_) {
    case Kind::kStatic: return static_label_name_;
    case Kind::kList: return fmt::format("list_L{}R", parts_[0].label_name());
    case Kind::kOption: return fmt::format("option_L{}R", parts_[0].label_name());
    case Kind::kPair:
      return assembly::fill("tuple_L_{}_{}_R", parts_[0].label_name(), parts_[1].label_name());
    case Kind::kRecord: return record_->name();
  }
  lumera::panic("unknown object kind");
}

// A static length is handled first, whatever the kind, so a pair or record of static parts needs
// no memory access. After that the kStatic case cannot be reached, and the pair generator sees at
// least one variable part.
std::vector<LabelledInstruction> OasmObject::compute_size_and_assert_valid_size_indicator(
    library::Library& library) const {
  if (const auto length = static_length(); length.has_value()) {
    return manual::static_length_size_code(*length);
  }
  switch (kind_) {
    case Kind::kList: return manual::list_size_code(parts_[0], library);
    case Kind::kOption: return manual::option_size_code(parts_[0], library);
    case Kind::kPair: return manual::pair_size_code(parts_[0], parts_[1], library);
    case Kind::kRecord: return record_->compute_size_and_assert_valid_size_indicator(library);
    case Kind::kStatic: break;
  }
  lumera::panic("unknown object kind");
}

// Serves both kinds because each stores its single inner type as parts_[0]; other kinds fail the
// check.
const OasmObject& OasmObject::element() const {
  LUMERA_CHECK(kind_ == Kind::kList || kind_ == Kind::kOption,
               "only lists and optional values have an element type");
  return parts_[0];
}

const OasmObject& OasmObject::left() const {
  LUMERA_CHECK(kind_ == Kind::kPair, "only pairs have a left part");
  return parts_[0];
}

const OasmObject& OasmObject::right() const {
  LUMERA_CHECK(kind_ == Kind::kPair, "only pairs have a right part");
  return parts_[1];
}

const OasmStruct& OasmObject::record() const {
  LUMERA_CHECK(kind_ == Kind::kRecord, "only records have fields");
  return *record_;
}

// ---------------------------------------------------------------------------------------------
// OasmStruct: the record rule

OasmStruct::OasmStruct(std::string name, std::vector<OasmField> fields)
    : name_(std::move(name)), fields_(std::move(fields)) {
  // Fields are looked up by name and the first match wins, so a second field of the same name
  // could not be reached; construction panics instead.
  for (size_t i = 0; i < fields_.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (fields_[i].name == fields_[j].name) {
        lumera::panic_fmt("duplicate field name `{}` for type `{}`", fields_[i].name, name_);
      }
    }
  }
}

// One variable field makes the whole record variable. The sum contains no indicators, as static
// fields have none; a record without fields has length 0.
std::optional<uint64_t> OasmStruct::static_length() const {
  uint64_t sum = 0;
  for (const OasmField& field : fields_) {
    const auto length = field.type.static_length();
    if (!length) return std::nullopt;
    sum += *length;
  }
  return sum;
}

// The index counts in declaration order, so higher indices lie at lower addresses.
size_t OasmStruct::field_index(std::string_view field_name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == field_name) return i;
  }
  lumera::panic_fmt("unknown field name `{}` for type `{}`", field_name, name_);
}

// Fields are walked in memory order, the reverse of declaration order. Between fields the stack
// is (…, acc, p): the size so far and the address of the next field's first word. Static words
// are not emitted one field at a time: `pending` counts them until a variable field (or the end)
// needs the pointer or the accumulator moved past them.
std::vector<LabelledInstruction> OasmStruct::compute_size_and_assert_valid_size_indicator(
    library::Library& library) const {
  if (const auto length = static_length(); length.has_value()) {
    return manual::static_length_size_code(*length);
  }

  // Turns (…, a) into (…, 0, a), the accumulator and pointer layout that the loop maintains. For
  // an accumulator record with 3 peaks, the list has size 16, so the first round leaves 17 and a
  // pointer to the leaf count; its 2 words bring the total to 19.
  std::vector<LabelledInstruction> out = code(" push  0  hint size_acc = stack[0]  place  1 ");
  uint64_t pending = 0;
  for (size_t k = 0; k < fields_.size(); ++k) {
    const OasmField& field = fields_[fields_.size() - 1 - k];
    const bool last = k + 1 == fields_.size();
    if (const auto length = field.type.static_length(); length.has_value()) {
      pending += *length;
      // No field follows, so the pointer is dropped and the collected words, this field's
      // included, go to the accumulator only.
      if (last) append(out, code(" pop  1  addi {} ", pending));
      continue;
    }

    const std::vector<LabelledInstruction> field_code =
        field.type.compute_size_and_assert_valid_size_indicator(library);
    if (!last) {
      if (pending > 0) {
        // Pointer and accumulator both move past the collected static words here, since the next
        // variable field's indicator is read through the pointer. Resetting the counter keeps
        // those words from being added twice.
        append(out, code(" addi {}  pick  1  addi {}  place  1 ", pending, pending));
        pending = 0;
      }
      // (…, acc, p) → (…, acc + 1 + z, p + 1 + z), z the indicator at p.
      append(out, code(" read_mem  1  addi  2 {}  push {}  dup  2  lt  assert  error_id  180  "
                       "dup  0 {}  dup  2  eq  assert  error_id  181  dup  1  add  place  2  "
                       "add  addi  1  pick  1 ",
                       pointer_hint(field.name), kSizeIndicatorBound, field_code));
    } else {
      // The field's code consumes the last pointer: (…, acc, p) → (…, acc + 1 + z).
      if (pending > 0) append(out, code(" addi {} ", pending));
      // The computed size is compared with z directly above it, and the surviving z is then added
      // to the accumulator plus 1 for the indicator word. No next pointer is kept.
      append(out, code(" read_mem  1  addi  2  push {}  dup  2  lt  assert  error_id  180 {}  "
                       "dup  1  eq  assert  error_id  181  add  addi  1 ",
                       kSizeIndicatorBound, field_code));
      // The earlier addition moved only the pointer, so the same static words are still owed to
      // the accumulator.
      if (pending > 0) append(out, code(" addi {} ", pending));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// OasmStruct: field access

namespace {

// (…, p) → (…, p + 1 + z) past a variable field at p, asserting its indicator z < 2^28.
std::vector<LabelledInstruction> skip_variable_field(const std::string& field_name, int error_id) {
  // The indicator is bounded but not compared with the field's real content, which keeps field
  // access cheap; that comparison belongs to the size code. With z = 16 at p, the result is p +
  // 17.
  return code(" read_mem  1  addi  2 {}  pick  1  push {}  dup  1  lt  assert  error_id {}  add ",
              pointer_hint(field_name), kSizeIndicatorBound, error_id);
}

// (…, p) → (…, p') past the fields declared after `target` (they lie first), each variable one
// by skip_variable_field with `error_id`: appends the code to `out` and returns the static
// words still to add to p'.
uint64_t skip_fields_behind(std::span<const OasmField> fields, size_t target, int error_id,
                            std::vector<LabelledInstruction>& out) {
  uint64_t pending = 0;
  // Runs from the last declared field, which lies first in memory, down to the one just after the
  // target. For the last declared field the loop body does not run and 0 is returned.
  for (size_t k = fields.size() - 1; k > target; --k) {
    const OasmField& field = fields[k];
    if (const auto length = field.type.static_length(); length.has_value()) {
      pending += *length;
      continue;
    }
    if (pending > 0) append(out, code(" addi {} ", pending));
    pending = 0;
    append(out, skip_variable_field(field.name, error_id));
  }
  // Left to the caller, which can merge these words with its own step into one addition.
  return pending;
}

}  // namespace

// Replaces the record's address by the address of the field's data. In a record declared as
// leaf_count, peaks, the field peaks is at a + 1, and leaf_count is at a + 1 + z, where z is the
// indicator at a.
std::vector<LabelledInstruction> OasmStruct::get_field(std::string_view field_name) const {
  const size_t target = field_index(field_name);
  std::vector<LabelledInstruction> out;
  uint64_t pending = skip_fields_behind(fields_, target, 184, out);
  const OasmField& field = fields_[target];
  // The step over the indicator joins the pending words, so the target's indicator is never read
  // or bounded here.
  if (!field.type.static_length().has_value()) pending += 1;  // its indicator
  if (pending > 0) append(out, code(" addi {} ", pending));
  append(out, pointer_hint(field.name));
  return out;
}

// Leaves the data address with the size above it. The size of a variable field is its indicator,
// without the indicator word itself: a list of 3 digests at the start of the record gives (a + 1,
// 16).
std::vector<LabelledInstruction> OasmStruct::get_field_with_size(
    std::string_view field_name) const {
  const size_t target = field_index(field_name);
  std::vector<LabelledInstruction> out;
  // Skipped fields and the target's own indicator fail with the same error id in this method,
  // distinct from the one get_field uses.
  const uint64_t pending = skip_fields_behind(fields_, target, 185, out);
  if (pending > 0) append(out, code(" addi {} ", pending));
  const OasmField& field = fields_[target];
  if (const auto length = field.type.static_length(); length.has_value()) {
    append(out, pointer_hint(field.name));
    append(out, code(" push {} ", *length));
  } else {
    // (…, p) → (…, p + 1, z), asserting z < 2^28.
    append(out, code(" read_mem  1  addi  2 {}  pick  1  push {}  dup  1  lt  assert  "
                     "error_id  185 ",
                     pointer_hint(field.name), kSizeIndicatorBound));
  }
  return out;
}

// The pointer to the next field stays on top; each field but the last leaves its data address
// below it. The last field's indicator, like get_field's named field, is only stepped over.
std::vector<LabelledInstruction> OasmStruct::destructure() const {
  // Walking in memory order leaves the first declared field's address on top and the last declared
  // one's deepest. For leaf_count and peaks the result is (a + 1, a + 1 + z), with the leaf
  // count's address on top.
  std::vector<LabelledInstruction> out;
  for (size_t k = 0; k < fields_.size(); ++k) {
    const OasmField& field = fields_[fields_.size() - 1 - k];
    const bool last = k + 1 == fields_.size();
    const auto length = field.type.static_length();
    if (length.has_value()) {
      append(out, pointer_hint(field.name));
      // The copy moves on to the next field while the original stays below as this field's
      // address. After the last field no copy is made, so no surplus pointer remains.
      if (!last) append(out, code(" dup  0  addi {} ", *length));
    } else if (last) {
      append(out, code(" addi  1 {} ", pointer_hint(field.name)));
    } else {
      // (…, p) → (…, p + 1, p + 1 + z), asserting z < 2^28.
      append(out, code(" read_mem  1  addi  2 {}  dup  0  pick  2  push {}  dup  1  lt  assert  "
                       "error_id  183  add ",
                       pointer_hint(field.name), kSizeIndicatorBound));
    }
  }
  return out;
}

}  // namespace oasm_lib::structure::oasm_object
