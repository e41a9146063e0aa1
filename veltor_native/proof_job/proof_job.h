// The in-process proof job: one program run on the VM and the claim about that run proven, the
// two heavy steps on the blocking pool of the current runtime. The calling task is not held
// while a step runs: the job resumes on a runtime worker when a step ends and reports its end
// there. Between the steps the job checks the run's output against the claim and the trace's
// padded height against the limit; the proving step first checks the memory that proving needs
// against the memory there is. Thread-safe: jobs share nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tl/expected.hpp>

#include "orvik_isa/program/program.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/proof/proof.h"
#include "orvik_vm/vm/vm_state.h"

namespace veltor_native::proof_job {

using orvik_isa::program::Program;
using orvik_vm::aet::AlgebraicExecutionTrace;
using orvik_vm::proof::Claim;
using orvik_vm::proof::Proof;
using orvik_vm::vm::NonDeterminism;

// The prover's randomness for one proof.
using Seed = std::array<uint8_t, 32>;

// A proof, or the text of the job's failure.
using ProofJobResult = tl::expected<Proof, std::string>;

// The proving step: proves `claim` from `trace` with the default parameters (Stark{}) and `seed`
// in the just-in-time low-degree-extension mode; on failure the ProvingError's display text.
// Runs on a blocking thread; may throw (the job reports the panic).
using ProveStep = std::function<tl::expected<Proof, std::string>(
    Claim claim, AlgebraicExecutionTrace trace, const Seed& seed)>;

struct ProofJobServices {
  ProveStep prove;
  // The memory the machine can give the proof now, in bytes.
  std::function<uint64_t()> available_memory;
};

// The services of a real job: the prover with Stark{} in the just-in-time mode,
// whatever OVM_LDE_TRACE says, and available_memory().
[[nodiscard]] ProofJobServices in_process_services();

// Runs `program` on the claim's input and `non_determinism`, checks its output against the
// claim's and its padded height against 2^max_log2_padded_height (when given), and proves the
// claim; `done` receives the proof or the failure, once, as a task on the runtime's workers:
//   "VM execution task failed: " + the step's fate   (the VM step panicked or was dropped)
//   "VM execution failed: VM error: " + the error     (the machine state is left out)
//   "VM output does not match claim output"
//   "Proof complexity limit exceeded: padded height 2^L exceeds limit 2^limit"
//   "Proof generation failed: " + why                 (too little memory, naming both figures,
//                                                     or the ProvingError's text)
//   "Proof generation task failed: " + the step's fate
// A run stops as soon as its processor rows exceed 2^limit; it reports L = limit + 1. A step's
// fate is "task N panicked with message \"…\"", "task N panicked" or "task N was cancelled".
// REQUIRES: a runtime is entered on the calling thread (Panic "no asynchronous runtime").
void prove_in_process(Program program, Claim claim, NonDeterminism non_determinism,
                      std::optional<uint8_t> max_log2_padded_height,
                      std::function<void(ProofJobResult)> done, ProofJobServices services);

// log2 of the smallest power of two not below `height` (0 for heights 0 and 1).
[[nodiscard]] uint8_t log2_padded_height(std::size_t height);

// The bytes that proving a trace of padded height 2^log2_padded_height holds at its peak in the
// just-in-time mode with the default parameters (orvik_vm::stark::peak_proving_memory), the
// largest figure above 2^40.
[[nodiscard]] uint64_t estimated_proving_memory(uint8_t log2_padded_height);

// The memory the machine has available now (orvik_vm::config::available_memory_bytes), or the
// largest figure where that cannot be told.
[[nodiscard]] uint64_t available_memory();

// 32 draws of a 32-bit value from the calling thread's cryptographically seeded generator, one
// seed byte (the low 8 bits) per draw, byte 0 first.
[[nodiscard]] Seed draw_seed();

}  // namespace veltor_native::proof_job
