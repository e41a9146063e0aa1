// What every arithmetic snippet header needs: the snippet interfaces, the library and the
// arithmetic reviewer. Thread-safe: pure functions.
#pragma once

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::arithmetic {

using data_type::DataType;
using library::Library;
using orvik_isa::instruction::LabelledInstruction;
using traits::basic_snippet::BasicSnippet;
using traits::basic_snippet::DeclaredSnippet;
using traits::basic_snippet::kArithmeticReviewer;
using traits::basic_snippet::SignOffs;
using traits::basic_snippet::StackSignature;

}  // namespace oasm_lib::arithmetic
