// Feeds arbitrary text to the assembler. Every error must point into the text; every accepted
// text, printed back item by item, must read back to the same items (a type whose text holds
// "<>" is the one form that does not).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orvik_isa/parser/parser.h"

namespace {

using orvik_isa::instruction::LabelledInstruction;
using orvik_isa::instruction::TypeHint;

void check(bool condition) {
  if (!condition) std::abort();
}

bool reads_back(const LabelledInstruction& item) {
  const auto* hint = std::get_if<TypeHint>(&item.value);
  return hint == nullptr || !hint->type_name || hint->type_name->find("<>") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto tokens = orvik_isa::parser::tokenize(text);
  if (!tokens) {
    check(!tokens.error().entries.empty());
    for (const auto& entry : tokens.error().entries) {
      check(entry.remaining.data() + entry.remaining.size() == text.data() + text.size());
      check(entry.remaining.size() <= text.size());
    }
    return 0;
  }
  const auto items = orvik_isa::parser::to_labelled_instructions(*tokens);
  std::string printed;
  for (const LabelledInstruction& item : items) {
    if (!reads_back(item)) return 0;
    printed += item.to_string();
    printed += '\n';
  }
  const auto again = orvik_isa::parser::tokenize(printed);
  check(again.has_value());
  check(orvik_isa::parser::to_labelled_instructions(*again) == items);
  return 0;
}
