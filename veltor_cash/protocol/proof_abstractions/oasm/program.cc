/*
 * Appends imported snippet bodies to a program's own code, and hashes a finished program's words
 * into its digest.
 */
#include "veltor_cash/protocol/proof_abstractions/oasm/program.h"

#include <utility>

#include "lumera/tip5/tip5.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::program {

LibraryAndCode link_imports(oasm_lib::library::Library library,
                            std::vector<LabelledInstruction> code) {
  // Appending keeps the entry code first; the loop must run before the library is moved out below.
  for (const auto& body : library.all_external_dependencies()) {
    code.insert(code.end(), body.begin(), body.end());
  }
  return {std::move(library), std::move(code)};
}

Digest program_digest(const Program& program) {
  return lumera::tip5::Tip5::hash_varlen(program.to_bwords());
}

}  // namespace veltor_cash::protocol::proof_abstractions::oasm::program
