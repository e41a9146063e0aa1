// ConsensusProgram: a VM program whose runs the network checks by digest, generated at run
// time from fixed Oasm templates (oasm_lib/assembly/template.h) and linked with the bodies of
// the snippets it imports. A program type provides
//   LibraryAndCode library_and_code() const;
// whose code is complete: its entry code first, its own subroutines, and every imported body
// where the program places them. Generation is deterministic and keeps no state.
//
// At the VM boundary every consensus program starts on 16 stack words with its own digest in
// the five deepest (element 0 at position 11, so `dup 15` five times reads it); a digest on
// standard input comes reversed (element 4 first) and one in the output in natural order.
#pragma once

#include <concepts>
#include <vector>

#include "lumera/tip5/digest.h"
#include "oasm_lib/library/library.h"
#include "orvik_isa/instruction/labelled_instruction.h"
#include "orvik_isa/program/program.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::program {

using lumera::tip5::Digest;
using orvik_isa::instruction::LabelledInstruction;
using orvik_isa::program::Program;

// The library the generation imported into (for inspection only) and the whole code.
struct LibraryAndCode {
  oasm_lib::library::Library library;
  std::vector<LabelledInstruction> code;
};

// `code` (the entry code and the program's own subroutines) followed by every body imported
// into `library`, in the library's order.
[[nodiscard]] LibraryAndCode link_imports(oasm_lib::library::Library library,
                                          std::vector<LabelledInstruction> code);

template <typename T>
concept ConsensusProgram = requires(const T& program) {
  { program.library_and_code() } -> std::same_as<LibraryAndCode>;
};

// The program of the generated code, nothing added. Every call generates it anew.
template <ConsensusProgram T>
[[nodiscard]] Program program(const T& consensus_program) {
  return Program(consensus_program.library_and_code().code);
}

// The Tip5 variable-length hash of the program's words. Labels, type hints and error ids are
// not among the words; the order of the code is.
[[nodiscard]] Digest program_digest(const Program& program);

// The digest of T's program, computed at the first call in the process (once, also when
// threads race for it) and read without locking afterwards. For the stateless programs whose
// digest every coin of their kind names.
template <ConsensusProgram T>
requires std::default_initializable<T>
[[nodiscard]] const Digest& cached_hash() {
  static const Digest kHash = program_digest(program(T{}));
  return kHash;
}

}  // namespace veltor_cash::protocol::proof_abstractions::oasm::program
