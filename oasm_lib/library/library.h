// Library: for one program under construction, the bodies of the snippets its code calls, each
// stored once under its entry label, and the static VM memory handed out at code-generation
// time. Not thread-safe: a library belongs to the thread that builds the program.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"
#include "orvik_isa/instruction/labelled_instruction.h"

namespace oasm_lib::library {

using lumera::math::BFieldElement;
using orvik_isa::instruction::LabelledInstruction;
using traits::basic_snippet::BasicSnippet;

// A run of statically allocated words: `address` is the lowest address of the block.
struct StaticBlock {
  BFieldElement address;
  uint32_t word_count = 0;

  friend bool operator==(const StaticBlock&, const StaticBlock&) = default;
};

class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  Library(Library&&) = default;
  Library& operator=(Library&&) = default;

  // Stores the snippet's annotated body under its entry label, unless that label is already
  // stored (then no code is generated), and returns the label for the caller's `call`. The
  // snippet's own dependencies are imported into this library while its code is generated.
  // An import cycle (a snippet importing itself, directly or through others) panics.
  std::string import(std::unique_ptr<BasicSnippet> snippet);

  template <std::derived_from<BasicSnippet> S>
  std::string import(S snippet) {
    return import(std::unique_ptr<BasicSnippet>(std::make_unique<S>(std::move(snippet))));
  }

  // Stores a copy of `body` under `name` unless the name is already stored (the first body
  // stays); returns the name.
  std::string explicit_import(std::string_view name, std::span<const LabelledInstruction> body);

  // Copies of all stored bodies, one per label, ordered by label in unsigned byte order (a
  // prefix before its extensions). The library is unchanged.
  [[nodiscard]] std::vector<std::vector<LabelledInstruction>> all_external_dependencies() const;

  // Reserves `num_words` words of static memory directly below the previous block; the first
  // block ends at the field element −2. Panics for 0 words or a total beyond 2^32 − 1 words;
  // a failed call changes nothing.
  [[nodiscard]] StaticBlock kmalloc(uint32_t num_words);

 private:
  // std::string's ordering compares bytes as unsigned char, which is the required label order.
  std::map<std::string, std::vector<LabelledInstruction>> bodies_;
  uint32_t allocated_word_count_ = 0;
  // Labels whose code is being generated right now, innermost last.
  std::vector<std::string> importing_;
};

}  // namespace oasm_lib::library
