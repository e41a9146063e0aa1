// SecretWitness: what a transaction-validity program is run on. The proof of a run claims the
// program's digest, the standard input and the output; the non-determinism stays secret.
#pragma once

#include <concepts>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/vm/vm_state.h"

namespace veltor_cash::protocol::proof_abstractions {

template <typename T>
concept SecretWitness = requires(const T& witness) {
  // The public input, read with read_io.
  { witness.standard_input() } -> std::same_as<std::vector<lumera::math::BFieldElement>>;
  // The public output the program must write with write_io.
  { witness.output() } -> std::same_as<std::vector<lumera::math::BFieldElement>>;
  // Secret tokens, digests and the initial RAM (the witness record from address 0 up).
  { witness.nondeterminism() } -> std::same_as<orvik_vm::vm::NonDeterminism>;
  // The program of the witness's consensus program.
  { witness.program() } -> std::same_as<orvik_isa::program::Program>;
};

}  // namespace veltor_cash::protocol::proof_abstractions
