// ConsensusProgram: the interface of the programs whose runs the network accepts on proof (the
// type scripts and the transaction-validity programs), and the conventions every such program
// keeps at the VM boundary.
//
// Contract for an implementation `P : ConsensusProgram<P>` (static dispatch, no virtuals):
//  - `P::library_and_code() const` returns a fresh LibraryAndCode: a new Library that the
//    generation imported into (for inspection only) and the complete, self-contained code, its
//    first instruction the first executed. Generation is deterministic and keeps no state.
//  - Code is written as fixed Oasm templates (oasm_lib/assembly/template.h: `code`, `fill`)
//    filled with snippet entry labels from Library::import, the program's own labels, decimal
//    integers and error ids, field elements in their text form (p - 6 is "-6"), timestamps in
//    milliseconds and rendered code fragments; the filled text is parsed at once. Only the
//    parsed instruction sequence counts.
//  - Scratch words come from Library::kmalloc of the program's own library, after its imports
//    and before the code that uses them.
//  - Snippet bodies come from Library::all_external_dependencies (ascending byte order of
//    their labels); the program decides where they go. Labels therefore decide code order and
//    with it the digest; labels, hints and error ids are not part of the digest's words.
//  - `program()` (here) assembles library_and_code's code anew on every call.
//  - A type script exposes `static Digest hash()` as `return cached_hash();`: computed once per
//    process (concurrent first callers wait for the one computation), read without locking
//    afterwards. P must be default-constructible for that.
//
// VM boundary: the program's own digest lies in the five deepest words of the initial stack
// (dup 15 five times leaves element 0 on top); a digest on the stack has element 0 on top, on
// standard input it is given reversed (read_io 5 leaves element 0 on top), in the public output
// in natural order; a witness record lies at address 0 in its field-element encoding, without
// a leading length word; a type script reads 15 elements of standard input (kernel MAST hash,
// hash of the salted input UTXOs, hash of the salted output UTXOs) and writes nothing; a
// successful run ends with halt.
//
// Thread-safe: generation touches only its own values; cached_hash is a once-initialised
// static.
#pragma once

#include <tl/expected.hpp>

#include <utility>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "oasm_lib/library/library.h"
#include "orvik_isa/instruction/labelled_instruction.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/error/vm_error.h"
#include "orvik_vm/vm/vm_state.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::program {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using oasm_lib::library::Library;
using orvik_isa::instruction::LabelledInstruction;
using orvik_isa::program::Program;
using orvik_vm::vm::NonDeterminism;

struct LibraryAndCode {
  Library library;
  std::vector<LabelledInstruction> code;
};

template <typename P>
class ConsensusProgram {
 public:
  // Program::new of the generated code; nothing added. Not cached.
  [[nodiscard]] Program program() const {
    const LibraryAndCode generated = static_cast<const P&>(*this).library_and_code();
    return Program(generated.code);
  }

 protected:
  // The program digest (Tip5 variable-length hash of to_bwords), computed at the first call in
  // the process and stored in a static of P's instantiation.
  [[nodiscard]] static const Digest& cached_hash() {
    static const Digest kHash = P().program().hash();
    return kHash;
  }
};

// The five elements of `digest` as a program reads them with read_io 5: element 4 first.
[[nodiscard]] std::vector<BFieldElement> digest_to_standard_input(const Digest& digest);

// A type script's standard input: the kernel's MAST hash, then the hashes of the salted input
// and output UTXOs, each reversed.
[[nodiscard]] std::vector<BFieldElement> type_script_standard_input(
    const Digest& kernel_mast_hash, const Digest& salted_inputs_hash,
    const Digest& salted_outputs_hash);

// Runs `program` from its first instruction until halt (without recording a trace); the public
// output, or the error of the failing step.
[[nodiscard]] tl::expected<std::vector<BFieldElement>, orvik_vm::error::VMError> run(
    const Program& program, std::vector<BFieldElement> standard_input,
    NonDeterminism non_determinism);

}  // namespace veltor_cash::protocol::proof_abstractions::oasm::program
