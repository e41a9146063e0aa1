// SecretWitness: what the witness record of a transaction-validity program provides so that a
// run can be claimed and proved: the claim is (program digest, standard_input(), output()), the
// run reads nondeterminism() as its secret input. Static dispatch: a witness type W satisfies
// the concept with these const members:
//   standard_input() -> list of BFieldElement, read by the program with read_io;
//   output()         -> list of BFieldElement, exactly what the program writes with write_io;
//   nondeterminism() -> NonDeterminism: secret tokens (divine), secret digests (merkle_step),
//                       initial RAM (the witness record at address 0);
//   program()        -> Program: ConsensusProgram::program() of W's program.
// The type scripts' witnesses are not SecretWitnesses: a type script's standard input is the
// 15 elements of type_script_standard_input (oasm/program.h) and its output is empty.
#pragma once

#include <concepts>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/vm/vm_state.h"

namespace veltor_cash::protocol::proof_abstractions {

template <typename W>
concept SecretWitness = requires(const W& w) {
  { w.standard_input() } -> std::same_as<std::vector<lumera::math::BFieldElement>>;
  { w.output() } -> std::same_as<std::vector<lumera::math::BFieldElement>>;
  { w.nondeterminism() } -> std::same_as<orvik_vm::vm::NonDeterminism>;
  { w.program() } -> std::same_as<orvik_isa::program::Program>;
};

}  // namespace veltor_cash::protocol::proof_abstractions
