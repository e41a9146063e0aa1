/*
 * Builds the public and secret input of a consensus program and runs it to its end. Digests are
 * reversed for standard input because the VM pushes each word it reads, leaving the last one on
 * top. The run consumes both inputs and returns either the public output or the error together
 * with the machine.
 */
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"

#include <memory>
#include <utility>

namespace veltor_cash::protocol::proof_abstractions::oasm::boundary {

using orvik_isa::program::Program;
using orvik_vm::vm::NonDeterminism;

std::vector<BFieldElement> digest_to_standard_input(const Digest& digest) {
  return {digest.values.rbegin(), digest.values.rend()};
}

std::vector<BFieldElement> type_script_standard_input(const Digest& kernel_mast_hash,
                                                      const Digest& salted_inputs_hash,
                                                      const Digest& salted_outputs_hash) {
  std::vector<BFieldElement> input;
  input.reserve(3 * Digest::kLen);
  // The script reads in this order: words 0 to 4 are the kernel hash, 5 to 9 the inputs, 10 to 14
  // the outputs.
  for (const Digest* d : {&kernel_mast_hash, &salted_inputs_hash, &salted_outputs_hash}) {
    const std::vector<BFieldElement> part = digest_to_standard_input(*d);
    input.insert(input.end(), part.begin(), part.end());
  }
  return input;
}

NonDeterminism record_in_ram(std::span<const BFieldElement> words) {
  NonDeterminism nd;
  nd.ram.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i) nd.ram[BFieldElement(i)] = words[i];
  return nd;
}

NonDeterminism secret_input(std::span<const BFieldElement> tokens,
                            std::span<const std::pair<BFieldElement, BFieldElement>> memory,
                            std::span<const Digest> digests) {
  NonDeterminism nd;
  nd.individual_tokens.assign(tokens.begin(), tokens.end());
  nd.digests.assign(digests.begin(), digests.end());
  // Assignment lets a later duplicate replace an earlier one; insert or emplace would keep the
  // first.
  for (const auto& [address, value] : memory) nd.ram[address] = value;
  return nd;
}

tl::expected<std::vector<BFieldElement>, orvik_vm::vm::VMError> run(
    const Program& program, std::vector<BFieldElement> standard_input,
    NonDeterminism non_determinism) {
  orvik_vm::vm::VMState state(program, std::move(standard_input), std::move(non_determinism));
  while (!state.halting) {
    auto step = state.step();
    if (!step) {
      // The state moves into the error, so a caller can inspect the machine at the failing step.
      return tl::unexpected(orvik_vm::vm::VMError{
          std::move(step.error()), std::make_unique<orvik_vm::vm::VMState>(std::move(state))});
    }
  }
  return std::move(state.public_output);
}

}  // namespace veltor_cash::protocol::proof_abstractions::oasm::boundary
