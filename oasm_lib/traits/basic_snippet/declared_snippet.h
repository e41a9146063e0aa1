// DeclaredSnippet: a BasicSnippet whose entry label, stack signature and reviewer are fixed when
// it is made, so that a snippet type states them once, in its constructor, and writes only its
// code. Thread-safe as an immutable value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "oasm_lib/traits/basic_snippet/basic_snippet.h"

namespace oasm_lib::traits::basic_snippet {

// What a snippet says about itself besides its code.
struct SnippetDeclaration {
  std::string entrypoint;
  StackSignature inputs;
  StackSignature outputs;
  // The reviewer who signs the code off (one of the k…Reviewer names), or none.
  std::optional<std::string_view> reviewer = std::nullopt;
};

// For a snippet type whose signature does not depend on its values:
//
//   class Double final : public DeclaredSnippet {
//    public:
//     Double()
//         : DeclaredSnippet({.entrypoint = "oasmlib_example_double",
//                            .inputs = {{DataType::U32(), "x"}},
//                            .outputs = {{DataType::U32(), "2x"}}}) {}
//     std::vector<LabelledInstruction> code(library::Library& library) const override;
//   };
class DeclaredSnippet : public BasicSnippet {
 public:
  [[nodiscard]] StackSignature inputs() const final { return declaration_.inputs; }
  [[nodiscard]] StackSignature outputs() const final { return declaration_.outputs; }
  [[nodiscard]] std::string entrypoint() const final { return declaration_.entrypoint; }
  // Empty without a reviewer; else {reviewer: code_fingerprint(*this)}.
  [[nodiscard]] SignOffs sign_offs() const final;

 protected:
  explicit DeclaredSnippet(SnippetDeclaration declaration) : declaration_(std::move(declaration)) {}

 private:
  SnippetDeclaration declaration_;
};

}  // namespace oasm_lib::traits::basic_snippet
