/*
 * Collects snippet bodies by label and hands out static memory while a program is being built.
 * Generating a snippet's code may call back into the same library, so imports nest, and a stack of
 * labels in progress tells a cycle from a finished import. Static memory is tracked by a single
 * word count from which each block's address is computed.
 */
#include "oasm_lib/library/library.h"

#include <algorithm>
#include <limits>

#include "lumera/panic.h"

namespace oasm_lib::library {

std::string Library::import(std::unique_ptr<BasicSnippet> snippet) {
  LUMERA_CHECK(snippet != nullptr, "cannot import a null snippet");
  std::string label = snippet->entrypoint();
  if (bodies_.contains(label)) return label;
  // A body is stored only once complete, so a cycle would otherwise recurse without end.
  if (std::find(importing_.begin(), importing_.end(), label) != importing_.end()) {
    lumera::panic_fmt("snippet import cycle through {}", label);
  }
  importing_.push_back(label);
  // Generating code can throw, for example on a cycle further down. The destructor removes the
  // label on that path too; a label left behind would make a later import of it look like a cycle.
  struct PopOnExit {
    std::vector<std::string>& labels;
    ~PopOnExit() { labels.pop_back(); }
  } pop_on_exit{importing_};
  std::vector<LabelledInstruction> body = snippet->annotated_code(*this);
  bodies_.insert_or_assign(label, std::move(body));
  return label;
}

std::string Library::explicit_import(std::string_view name,
                                     std::span<const LabelledInstruction> body) {
  std::string label(name);
  if (!bodies_.contains(label)) bodies_.emplace(label, std::vector(body.begin(), body.end()));
  return label;
}

std::vector<std::vector<LabelledInstruction>> Library::all_external_dependencies() const {
  std::vector<std::vector<LabelledInstruction>> out;
  out.reserve(bodies_.size());
  for (const auto& [label, body] : bodies_) out.push_back(body);
  return out;
}

StaticBlock Library::kmalloc(uint32_t num_words) {
  LUMERA_CHECK(num_words > 0, "must allocate a positive number of words");
  // The sum is formed in 64 bits, as a 32-bit sum could wrap around and pass the check.
  LUMERA_CHECK(uint64_t{allocated_word_count_} + num_words <= std::numeric_limits<uint32_t>::max(),
               "Cannot allocate more that u32::MAX words through `kmalloc`.");
  // address = −2 − allocated − (n − 1) = p − 1 − allocated − n; never below p − 2^32.
  const BFieldElement address(BFieldElement::kP - 1 - allocated_word_count_ - num_words);
  allocated_word_count_ += num_words;
  return StaticBlock{address, num_words};
}

}  // namespace oasm_lib::library
