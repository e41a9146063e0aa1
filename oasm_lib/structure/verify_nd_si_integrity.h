// VerifyNdSiIntegrity: the snippet that checks a record in secret-input memory before its size
// indicators or field addresses are trusted. It runs the object type's size code, which asserts
// every size indicator in the record, then asserts that the record's address a and the address
// a + size just behind it are u32 values. Thread-safe as a plain value.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "oasm_lib/structure/oasm_object.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::structure::verify_nd_si_integrity {

using oasm_object::OasmObject;
using orvik_isa::instruction::LabelledInstruction;
using traits::basic_snippet::DeclaredSnippet;

// (…, *struct) → (…, struct size). Fails with the size code's error ids (180, 181, 200, 210,
// 211, 220, 221), or with a failed u32 conversion when a or a + size is 2^32 or more.
class VerifyNdSiIntegrity : public DeclaredSnippet {
 public:
  // The label is "oasmlib_structure_verify_nd_si_integrity___" followed by the type's label
  // name.
  explicit VerifyNdSiIntegrity(OasmObject object);

  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;

 private:
  OasmObject object_;
};

}  // namespace oasm_lib::structure::verify_nd_si_integrity
