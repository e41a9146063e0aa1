/*
 * Turns a declared reviewer into a sign-off over the code the derived type generates.
 */
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::traits::basic_snippet {

SignOffs DeclaredSnippet::sign_offs() const {
  if (!declaration_.reviewer.has_value()) return {};
  return sign_off(*this, *declaration_.reviewer);
}

}  // namespace oasm_lib::traits::basic_snippet
