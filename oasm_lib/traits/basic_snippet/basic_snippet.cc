/*
 * Derives from a snippet's label, signature and body what is needed to link, run and fingerprint
 * it. The hint texts feed annotated_code, whose result link_for_isolated_run places behind a call
 * and a halt. Hashing that program gives the digest that both the initial stack and the
 * fingerprint use, so an override of either method can change both. Nothing is cached: each digest
 * generates and links the code again, with a fresh library.
 */
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <limits>

#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"
#include "orvik_isa/program/program.h"

namespace oasm_lib::traits::basic_snippet {

namespace {

constexpr size_t kNumOpStackRegisters = 16;

// Besides alphabetic characters, three Unicode number categories count, so ² (an "other number")
// is kept while an em dash is not.
bool is_alphanumeric(UChar32 c) {
  if (c < 0) return false;  // ill-formed UTF-8
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

// Each non-alphanumeric character (not byte) becomes one "_"; ASCII capitals are lowered.
std::string hint_variable_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const int32_t length = static_cast<int32_t>(name.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    // Advances i past one whole character and makes c negative on ill-formed bytes, which
    // therefore also end up as "_".
    U8_NEXT(bytes, i, length, c);
    if (!is_alphanumeric(c)) {
      out += '_';
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      // Copies all bytes of the character, so a two-byte ß stays intact.
      out.append(name.substr(start, i - start));
    }
  }
  return out;
}

std::string join(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ' ';
    out += texts[i];
  }
  return out;
}

int64_t total_stack_size(const StackSignature& signature) {
  uint64_t sum = 0;
  for (const auto& [type, name] : signature) sum += type.stack_size();
  // Keeps the cast from turning negative. With both totals in 0..2^63 − 1, the subtraction in
  // stack_diff cannot overflow.
  LUMERA_CHECK(sum <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()),
               "called `Result::unwrap()` on an `Err` value");
  return static_cast<int64_t>(sum);
}

lumera::tip5::Digest isolated_run_digest(const BasicSnippet& snippet) {
  const std::vector<LabelledInstruction> code = snippet.link_for_isolated_run();
  const orvik_isa::program::Program program(code);
  return lumera::tip5::Tip5::hash_varlen(program.to_bwords());
}

}  // namespace

uint64_t code_fingerprint(const BasicSnippet& snippet) {
  // The same word lies at index 4 of the isolated run's initial stack.
  return isolated_run_digest(snippet).values[0].value();
}

SignOffs sign_off(const BasicSnippet& snippet, std::string_view reviewer) {
  return {{std::string(reviewer), code_fingerprint(snippet)}};
}

// Walks the signature backwards because its last entry is on top: {u64 a, bool b} gives b the
// range 0..1, then a the range 1..3.
std::vector<std::string> generate_hints_for_input_values(StackSignature inputs) {
  std::vector<std::string> hints;
  uint64_t position = 0;
  for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) {
    const auto& [type, name] = *it;
    const uint64_t size = type.stack_size();
    if (size == 0) continue;
    hints.push_back(fmt::format("hint {}: {} = stack[{}..{}]", hint_variable_name(name),
                                type.label_friendly_name(), position, position + size));
    position += size;
  }
  return hints;
}

std::vector<LabelledInstruction> BasicSnippet::annotated_code(library::Library& library) const {
  std::vector<LabelledInstruction> body = code(library);
  if (body.empty()) return body;
  // A rendered label item ends in a colon and entrypoint() has none, so the colon is stripped
  // before the two are compared.
  std::string label = assembly::render(body.front());
  while (!label.empty() && label.back() == ':') label.pop_back();
  if (label != entrypoint()) return body;

  // Hints are made as text, so the rest of the body is rendered too and the whole is parsed again.
  // A hint the parser rejects, such as a name beginning with a digit, panics here.
  const std::string hints = join(generate_hints_for_input_values(inputs()));
  const std::string rest = assembly::render(std::span<const LabelledInstruction>(body).subspan(1));
  return assembly::code("{}: {} {} ", label, hints, rest);
}

std::vector<LabelledInstruction> BasicSnippet::link_for_isolated_run() const {
  library::Library library;
  const std::string entry = entrypoint();
  // Must come before the loop: generating the body is what imports the dependencies into the
  // library.
  const std::vector<LabelledInstruction> body = annotated_code(library);
  std::vector<LabelledInstruction> deps;
  for (const auto& dep : library.all_external_dependencies()) {
    deps.insert(deps.end(), dep.begin(), dep.end());
  }
  // The entry's return lands on the halt, which keeps execution from running on into the body a
  // second time.
  return assembly::code(" call {}  halt {} {} ", entry, body, deps);
}

std::vector<BFieldElement> BasicSnippet::init_stack_for_isolated_run() const {
  std::vector<BFieldElement> stack;
  // The digest fills indices 0 to 4, the deepest words; the resize then adds the 11 zeros above
  // it.
  push_encodable(stack, isolated_run_digest(*this));
  stack.resize(kNumOpStackRegisters, BFieldElement::zero());
  return stack;
}

int64_t BasicSnippet::stack_diff() const {
  return total_stack_size(outputs()) - total_stack_size(inputs());
}

}  // namespace oasm_lib::traits::basic_snippet
