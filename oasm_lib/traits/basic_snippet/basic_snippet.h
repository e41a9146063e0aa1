// BasicSnippet: the interface of every piece of generated Oasm code. A snippet type states its
// stack signature, its entry label and its body; the interface derives from those the annotated
// body that programs link, a stand-alone program running the snippet, that program's initial
// stack and the net stack effect. Thread-safe as far as the snippet type is (the defaults touch
// only the library passed in, or a library of their own).
//
// A snippet type is a small class:
//
//   class Double : public BasicSnippet {
//    public:
//     StackSignature inputs() const override { return {{DataType::U32(), "x"}}; }
//     StackSignature outputs() const override { return {{DataType::U32(), "2x"}}; }
//     std::string entrypoint() const override { return "oasmlib_example_double"; }
//     std::vector<LabelledInstruction> code(library::Library& library) const override {
//       const std::string add = library.import(SomeAdd());  // dependencies first
//       return assembly::code("{}: dup 0 call {} return", entrypoint(), add);
//     }
//   };
//
// Programs call `library.import(Double())` and `call` the label it returns; tests run it with
// `run_isolated` (isolated_run.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "oasm_lib/data_type/data_type.h"
#include "orvik_isa/instruction/labelled_instruction.h"

namespace oasm_lib::library {
class Library;
}

namespace oasm_lib::traits::basic_snippet {

using data_type::DataType;
using lumera::math::BFieldElement;
using orvik_isa::instruction::LabelledInstruction;

// (type, name) per value, from the deepest value to the top of the stack (the last is on top).
using StackSignature = std::vector<std::pair<DataType, std::string>>;

// Reviewer → 64-bit fingerprint of the snippet's code.
using SignOffs = std::map<std::string, uint64_t>;

class BasicSnippet {
 public:
  virtual ~BasicSnippet() = default;

  [[nodiscard]] virtual StackSignature inputs() const = 0;
  [[nodiscard]] virtual StackSignature outputs() const = 0;
  // The label under which a library stores the body and which callers `call`.
  [[nodiscard]] virtual std::string entrypoint() const = 0;
  // The body, as a rule beginning with the label item of `entrypoint()`. It may import other
  // snippets into `library` and call the labels returned.
  [[nodiscard]] virtual std::vector<LabelledInstruction> code(library::Library& library) const = 0;

  // `code` with one type hint per input of nonzero stack size inserted after the entry label.
  // A body that is empty or does not begin with the entry label is returned unchanged.
  [[nodiscard]] virtual std::vector<LabelledInstruction> annotated_code(
      library::Library& library) const;

  // The program "call entry; halt; annotated body; dependencies in label order".
  [[nodiscard]] virtual std::vector<LabelledInstruction> link_for_isolated_run() const;

  // 16 words: the isolated-run program's digest (word 4 deepest, word 0 on top of it) and 11
  // zeros, the initial operational stack of a VM running that program.
  [[nodiscard]] virtual std::vector<BFieldElement> init_stack_for_isolated_run() const;

  // Stack words the snippet adds (negative: removes): outputs' sizes minus inputs' sizes.
  [[nodiscard]] virtual int64_t stack_diff() const;

  // Empty unless a snippet type states its reviewers.
  [[nodiscard]] virtual SignOffs sign_offs() const { return {}; }
};

// A 64-bit fingerprint of the snippet's code for its sign-offs: the canonical value of word 0
// of the digest of its isolated-run program.
[[nodiscard]] uint64_t code_fingerprint(const BasicSnippet& snippet);

// The reviewers who sign off the library's snippets, by area.
inline constexpr std::string_view kArithmeticReviewer = "veltor-arithmetic";
inline constexpr std::string_view kMemoryListsReviewer = "veltor-memory-lists";
inline constexpr std::string_view kMerkleReviewer = "veltor-merkle";
inline constexpr std::string_view kMmrReviewer = "veltor-mmr";

// The one-entry sign-off record {reviewer: code_fingerprint(snippet)}.
[[nodiscard]] SignOffs sign_off(const BasicSnippet& snippet, std::string_view reviewer);

// The type-hint texts for an input signature, walked from the top of the stack down:
// "hint {name}: {type} = stack[{start}..{end}]". Values of stack size 0 get no hint. The name
// has each non-alphanumeric character replaced by "_" and ASCII capitals lowered.
[[nodiscard]] std::vector<std::string> generate_hints_for_input_values(StackSignature inputs);

// Appends the value's field-element encoding in reverse, so that encoding word 0 ends up last
// (on top of a stack that grows to the back): a digest with its word 0 on top, a u64 with its
// low limb on top.
template <lumera::math::BFieldCodecable T>
void push_encodable(std::vector<BFieldElement>& stack, const T& value) {
  const std::vector<BFieldElement> encoding = lumera::math::encode(value);
  stack.insert(stack.end(), encoding.rbegin(), encoding.rend());
}

}  // namespace oasm_lib::traits::basic_snippet
