// The in-process proof job: one program run on the VM and the claim about that run proven, the
// two heavy steps on the blocking pool of the current runtime. The calling task is not held
// while a step runs: the job resumes on a runtime worker when a step ends and reports its end
// there. Between the steps the job checks the run's output against the claim and the trace's
// padded height against the limit; the proving step first checks the memory that proving needs
// against the memory there is. Thread-safe: jobs share nothing.
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tl/expected.hpp>
#include <utility>

#include "orvik_isa/program/program.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/config/config.h"
#include "orvik_vm/error/proving_error.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/proof/proof.h"
#include "orvik_vm/vm/vm_state.h"
#include "veltor_native/runtime/runtime.h"

namespace veltor_native::proof_job {

using orvik_isa::program::Program;
using orvik_vm::aet::AlgebraicExecutionTrace;
using orvik_vm::config::LdeTraceCaching;
using orvik_vm::error::ProvingError;
using orvik_vm::proof::Claim;
using orvik_vm::proof::Proof;
using orvik_vm::vm::NonDeterminism;

// The prover's randomness for one proof.
using Seed = std::array<uint8_t, 32>;

// A proof, or the text of the job's failure.
using ProofJobResult = tl::expected<Proof, std::string>;

// The low-degree-extension mode of every proof a job makes: just in time, whatever
// OVM_LDE_TRACE says.
inline constexpr LdeTraceCaching kProofJobCaching = LdeTraceCaching::kNoCache;

// The proving step: proves `claim` from `trace` with the default parameters (Stark{}), `seed`
// and the mode `caching` (the job passes kProofJobCaching), or the prover's error. Runs on a
// blocking thread; may throw (the job reports the panic).
using ProveStep = std::function<tl::expected<Proof, ProvingError>(
    Claim claim, AlgebraicExecutionTrace trace, const Seed& seed, LdeTraceCaching caching)>;

struct ProofJobServices {
  ProveStep prove;
  // The memory the machine can give the proof now, in bytes.
  std::function<uint64_t()> available_memory;
};

// The services of a real job: the prover with Stark{} in the mode it is given, and
// available_memory().
[[nodiscard]] ProofJobServices in_process_services();

// Runs `program` on the claim's input and `non_determinism`, checks its output against the
// claim's and its padded height against 2^max_log2_padded_height (when given), and proves the
// claim; `done` receives the proof or the failure, once, as a task on the runtime's workers:
//   "VM execution task failed: " + the step's fate   (the VM step panicked or was dropped)
//   "VM execution failed: VM error: " + the error     (the machine state is left out)
//   "VM output does not match claim output"
//   "Proof complexity limit exceeded: padded height 2^L exceeds limit 2^limit"
//   "Proof generation failed: " + why                 (too little memory, naming both figures,
//                                                     or the ProvingError's display text)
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

// The steps of a job (here for their tests).
namespace internal {

// A blocking step's value, or the runtime's account of why the step did not complete (its
// fate): "task N panicked with message \"…\"", "task N panicked" or "task N was cancelled".
template <typename T>
using StepOutcome = tl::expected<T, std::string>;

// A number for each step, from 1 on, in the order the steps start.
[[nodiscard]] uint64_t next_task_id();

// Hands a step's outcome to the job once, as a task on the runtime's workers. Destroyed without
// having done so (the blocking pool dropped the step unrun), it hands over the cancellation.
template <typename T>
class Resumption {
 public:
  Resumption(runtime::Runtime& runtime, uint64_t task_id,
             std::function<void(StepOutcome<T>)> resume)
      : runtime_(runtime), task_id_(task_id), resume_(std::move(resume)) {}
  Resumption(const Resumption&) = delete;
  Resumption& operator=(const Resumption&) = delete;
  ~Resumption() {
    if (resume_) resume(tl::unexpected(fmt::format("task {} was cancelled", task_id_)));
  }

  [[nodiscard]] uint64_t task_id() const { return task_id_; }

  void resume(StepOutcome<T> outcome) {
    auto resume = std::move(resume_);
    resume_ = nullptr;
    // The outcome may be move-only; the task holds it until it runs.
    auto shared = std::make_shared<StepOutcome<T>>(std::move(outcome));
    runtime_.spawn([resume = std::move(resume), shared] { resume(std::move(*shared)); });
  }

 private:
  runtime::Runtime& runtime_;
  const uint64_t task_id_;
  std::function<void(StepOutcome<T>)> resume_;
};

// Runs work() on the runtime's blocking pool and then resume(outcome) on a worker; a panic of
// the work becomes its description.
template <typename T, typename Work>
void run_blocking_step(runtime::Runtime& runtime, Work work,
                       std::function<void(StepOutcome<T>)> resume) {
  auto resumption = std::make_shared<Resumption<T>>(runtime, next_task_id(), std::move(resume));
  runtime.spawn_blocking([resumption, work = std::move(work)]() mutable {
    StepOutcome<T> outcome = [&]() -> StepOutcome<T> {
      try {
        return work();
      } catch (const std::exception& e) {
        return tl::unexpected(
            fmt::format("task {} panicked with message \"{}\"", resumption->task_id(), e.what()));
      } catch (...) {
        return tl::unexpected(fmt::format("task {} panicked", resumption->task_id()));
      }
    }();
    resumption->resume(std::move(outcome));
  });
}

}  // namespace internal
}  // namespace veltor_native::proof_job
