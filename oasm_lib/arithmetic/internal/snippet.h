// What every arithmetic snippet header needs: the snippet interface, the library and the
// one-entry sign-off record that most arithmetic snippets return. Thread-safe: pure functions.
#pragma once

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"

namespace oasm_lib::arithmetic {

using data_type::DataType;
using library::Library;
using orvik_isa::instruction::LabelledInstruction;
using traits::basic_snippet::BasicSnippet;
using traits::basic_snippet::SignOffs;
using traits::basic_snippet::StackSignature;

namespace internal {

// The reviewer named in the sign-off records of the arithmetic snippets.
inline constexpr char kReviewer[] = "veltor-arithmetic";

// {kReviewer: the fingerprint of the snippet's code}.
[[nodiscard]] inline SignOffs sign_off(const BasicSnippet& snippet) {
  return {{kReviewer, traits::basic_snippet::code_fingerprint(snippet)}};
}

}  // namespace internal
}  // namespace oasm_lib::arithmetic
