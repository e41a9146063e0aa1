// What consensus programs exchange at the VM boundary, and a plain run of one. A digest on
// standard input is given in reverse element order (read_io 5 leaves element 0 on top); a type
// script reads 15 elements (the kernel's MAST hash, the hashes of the salted input and output
// UTXOs) and writes nothing; a witness record lies at address 0 in its field-element encoding,
// without a leading length word. Thread-safe: pure functions; a run shares nothing.
#pragma once

#include <tl/expected.hpp>

#include <span>
#include <utility>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/vm/vm_error.h"
#include "orvik_vm/vm/vm_state.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::boundary {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;

// The five elements of `digest` as a program reads them with read_io 5: element 4 first.
[[nodiscard]] std::vector<BFieldElement> digest_to_standard_input(const Digest& digest);

// A type script's standard input: the kernel's MAST hash, then the hashes of the salted input
// and output UTXOs, each reversed.
[[nodiscard]] std::vector<BFieldElement> type_script_standard_input(
    const Digest& kernel_mast_hash, const Digest& salted_inputs_hash,
    const Digest& salted_outputs_hash);

// Non-determinism of a witness record alone: no tokens, no digests, word i of `words` at
// address i.
[[nodiscard]] orvik_vm::vm::NonDeterminism record_in_ram(std::span<const BFieldElement> words);

// The secret input of a script's run: `tokens` and `digests` front first, the (address, value)
// pairs of `memory` as the initial RAM (a later pair for the same address wins).
[[nodiscard]] orvik_vm::vm::NonDeterminism secret_input(
    std::span<const BFieldElement> tokens,
    std::span<const std::pair<BFieldElement, BFieldElement>> memory,
    std::span<const Digest> digests);

// Runs `program` from its first instruction until halt, recording no trace: the public output,
// or the error of the failing step.
[[nodiscard]] tl::expected<std::vector<BFieldElement>, orvik_vm::vm::VMError> run(
    const orvik_isa::program::Program& program, std::vector<BFieldElement> standard_input,
    orvik_vm::vm::NonDeterminism non_determinism);

}  // namespace veltor_cash::protocol::proof_abstractions::oasm::boundary
