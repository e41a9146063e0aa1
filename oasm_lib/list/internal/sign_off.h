// The one-entry sign-off record of the list, memory, hashing and mutator-set snippets.
// Thread-safe: pure functions.
#pragma once

#include "oasm_lib/traits/basic_snippet/basic_snippet.h"

namespace oasm_lib::list::internal {

// The reviewer named in these sign-off records.
inline constexpr char kReviewer[] = "veltor-memory-lists";

// {kReviewer: the fingerprint of the snippet's code}.
[[nodiscard]] inline traits::basic_snippet::SignOffs sign_off(
    const traits::basic_snippet::BasicSnippet& snippet) {
  return {{kReviewer, traits::basic_snippet::code_fingerprint(snippet)}};
}

}  // namespace oasm_lib::list::internal
