/*
 * Proves a program's run inside this process in two blocking steps: the VM executes the program
 * and records a trace, then the prover turns that trace into a proof. prove_in_process starts the
 * first step, and its continuation, Job::after_trace, checks the result against the limit and the
 * claim before starting the second. A shared Job carries the claim, limit, callback and services
 * between them and lives as long as a continuation holds it. Failures of either step reach the
 * callback as text, whose prefix tells a failed task from a failed run or proof.
 */
#include "veltor_native/proof_job/proof_job.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "lumera/panic.h"
#include "orvik_vm/config/config.h"
#include "orvik_vm/stark/peak_memory.h"
#include "orvik_vm/stark/prover.h"
#include "orvik_vm/stark/stark.h"
#include "orvik_vm/vm/vm.h"
#include "veltor_native/runtime/runtime.h"

namespace veltor_native::proof_job {

namespace {

using lumera::math::BFieldElement;
using orvik_vm::vm::VM;
using orvik_vm::vm::VMState;
using runtime::Runtime;

using internal::run_blocking_step;
using internal::StepOutcome;

// What the VM step gives: the trace and the public output; nullopt for a run stopped at the
// row limit; the VM's error text (its first line only) for a failed run.
struct TracedRun {
  AlgebraicExecutionTrace trace;
  std::vector<BFieldElement> public_output;
};
using TraceStepValue = tl::expected<std::optional<TracedRun>, std::string>;

TraceStepValue prove_in_process_trace_task(Program program, std::vector<BFieldElement> input,
                                           NonDeterminism non_determinism,
                                           std::size_t max_processor_rows) {
  auto run = VM::trace_execution_of_state_within(
      VMState(std::move(program), std::move(input), std::move(non_determinism)),
      max_processor_rows);
  if (!run) {
    // The machine state (registers, sponge) can hold secret words: only the error line.
    std::string text = run.error().to_string();
    // find gives npos when there is no newline, and erase throws for a position past the end; the
    // min turns that case into erasing nothing.
    text.erase(std::min(text.find('\n'), text.size()));
    return tl::unexpected(std::move(text));
  }
  // Reaching the row limit is not a VM error: the empty optional travels as a success value, and
  // after_trace words the message.
  if (!run->has_value()) return std::optional<TracedRun>();
  return std::optional<TracedRun>(
      TracedRun{std::move((*run)->trace), std::move((*run)->final_state.public_output)});
}

std::string complexity_limit_text(unsigned log2_padded_height, unsigned limit) {
  return fmt::format("Proof complexity limit exceeded: padded height 2^{} exceeds limit 2^{}",
                     log2_padded_height, limit);
}

// The state a job carries from one step to the next.
struct Job {
  // Moved into the proving step by after_trace, so nothing may read it from the job after that.
  Claim claim;
  // Empty means that no limit applies.
  std::optional<uint8_t> max_log2_padded_height;
  std::function<void(ProofJobResult)> done;
  ProofJobServices services;

  void fail(std::string text) { done(tl::unexpected(std::move(text))); }

  // `self` owns this same object; the proving continuation captures it so that the job outlives
  // this call.
  void after_trace(Runtime& runtime, StepOutcome<TraceStepValue> outcome,
                   const std::shared_ptr<Job>& self) {
    if (!outcome) return fail("VM execution task failed: " + outcome.error());
    if (!outcome->has_value()) return fail("VM execution failed: " + outcome->error());
    if (!outcome->value().has_value()) {
      // The run was cut off, so its true height is unknown, but it is at least one power above the
      // limit: with limit 20 the text says 2^21 exceeds 2^20. Reading the limit is valid because a
      // run is only cut off when one was given.
      return fail(complexity_limit_text(*max_log2_padded_height + 1u, *max_log2_padded_height));
    }
    TracedRun run = std::move(*outcome->value());
    // Checked before proving, so that a run that does not support the claim costs no proving time.
    if (run.public_output != claim.output) return fail("VM output does not match claim output");
    // The VM's cut-off counts processor rows, while this takes the height the trace itself
    // reports. With limit 10, a height of 1500 rounds up to 2^11 and is refused.
    const uint8_t log2_height = log2_padded_height(run.trace.height());
    if (max_log2_padded_height && log2_height > *max_log2_padded_height) {
      return fail(complexity_limit_text(log2_height, *max_log2_padded_height));
    }
    // The closure moves the claim and the trace out when it runs, so it can run only once. The
    // trace sits behind a shared pointer so that copying the closure would not duplicate it.
    run_blocking_step<tl::expected<Proof, std::string>>(
        runtime,
        [claim = std::move(claim),
         trace = std::make_shared<AlgebraicExecutionTrace>(std::move(run.trace)),
         services = services, log2_height]() mutable -> tl::expected<Proof, std::string> {
          // A proof the memory cannot hold would have the kernel end the whole host process.
          const uint64_t needed = estimated_proving_memory(log2_height);
          // Read just before proving rather than when the job starts, as the figure can change
          // while the VM runs. An estimate equal to it is accepted.
          const uint64_t available = services.available_memory();
          if (needed > available) {
            return tl::unexpected(fmt::format(
                "padded height 2^{} needs an estimated {} bytes of memory, but {} bytes are "
                "available",
                log2_height, needed, available));
          }
          const Seed seed = draw_seed();
          auto proof = services.prove(std::move(claim), std::move(*trace), seed, kProofJobCaching);
          if (!proof) return tl::unexpected(proof.error().to_string());
          return std::move(*proof);
        },
        [self](StepOutcome<tl::expected<Proof, std::string>> proved) {
          // The outer error means the task itself failed; the inner one holds the prover's text or
          // the memory refusal above.
          if (!proved) return self->fail("Proof generation task failed: " + proved.error());
          if (!proved->has_value()) {
            return self->fail("Proof generation failed: " + proved->error());
          }
          self->done(std::move(**proved));
        });
  }
};

}  // namespace

// Must be called where Runtime::current() is set, otherwise it panics. The runtime is captured as
// a plain pointer, so it must still exist when the first continuation runs.
void prove_in_process(Program program, Claim claim, NonDeterminism non_determinism,
                      std::optional<uint8_t> max_log2_padded_height,
                      std::function<void(ProofJobResult)> done, ProofJobServices services) {
  Runtime* runtime = Runtime::current();
  LUMERA_CHECK(runtime != nullptr, "no asynchronous runtime");
  // Rows beyond 2^limit make the padded height exceed the limit; from 2^63 on nothing can be
  // held, so no row limit is needed.
  std::size_t max_processor_rows = std::numeric_limits<std::size_t>::max();
  // Limit 20 allows 1048576 rows. The bound also keeps the shift defined, since a uint8_t limit
  // could be 64 or more.
  if (max_log2_padded_height && *max_log2_padded_height < 63) {
    max_processor_rows = std::size_t{1} << *max_log2_padded_height;
  }
  // Copied before the claim moves into the job: the VM consumes the input, while the job still
  // needs the whole claim for the output check and the proof.
  std::vector<BFieldElement> input = claim.input;
  auto job = std::make_shared<Job>(
      Job{std::move(claim), max_log2_padded_height, std::move(done), std::move(services)});
  run_blocking_step<TraceStepValue>(
      *runtime,
      [program = std::move(program), input = std::move(input),
       non_determinism = std::move(non_determinism), max_processor_rows]() mutable {
        return prove_in_process_trace_task(std::move(program), std::move(input),
                                           std::move(non_determinism), max_processor_rows);
      },
      [job, runtime](StepOutcome<TraceStepValue> outcome) {
        job->after_trace(*runtime, std::move(outcome), job);
      });
}

// Relaxed order is enough because only the uniqueness of the number matters, not its order
// relative to other memory. Counting starts at 1.
uint64_t internal::next_task_id() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// The smallest n with 2^n at least `height`: 0 and 1 give 0, 1024 gives 10, 1025 gives 11. The
// bound of 64 ends the loop before the shift becomes undefined.
uint8_t log2_padded_height(std::size_t height) {
  uint8_t log2 = 0;
  while (log2 < 64 && (std::size_t{1} << log2) < height) ++log2;
  return log2;
}

// Takes the exponent, not the height. From 41 on it returns the largest value without computing an
// estimate.
uint64_t estimated_proving_memory(uint8_t log2_padded_height) {
  constexpr unsigned kMaxLog2 = 40;  // beyond it the figure exceeds any machine's memory
  if (log2_padded_height > kMaxLog2) return std::numeric_limits<uint64_t>::max();
  return orvik_vm::stark::peak_proving_memory(orvik_vm::stark::Stark{},
                                              uint64_t{1} << log2_padded_height);
}

// If the figure cannot be read, the largest value stands in for it, so the memory check never
// refuses a proof.
uint64_t available_memory() {
  return orvik_vm::config::available_memory_bytes().value_or(std::numeric_limits<uint64_t>::max());
}

// The prover uses default Stark parameters, as estimated_proving_memory does; change them together
// or the estimate no longer describes the proof being made.
ProofJobServices in_process_services() {
  ProveStep prove = [](Claim claim, AlgebraicExecutionTrace trace, const Seed& seed,
                       LdeTraceCaching caching) -> tl::expected<Proof, ProvingError> {
    const orvik_vm::stark::Prover prover{orvik_vm::stark::Stark{}, seed};
    return prover.prove(claim, trace, caching);
  };
  return {std::move(prove), [] { return available_memory(); }};
}

// Draws four random bytes for each seed byte and keeps the first. A failing generator panics
// rather than leaving zeros in the seed.
Seed draw_seed() {
  Seed seed{};
  for (uint8_t& byte : seed) {
    uint8_t draw[4];
    LUMERA_CHECK(RAND_bytes(draw, sizeof draw) == 1, "the random generator failed");
    byte = draw[0];  // the low 8 bits of the little-endian 32-bit draw
  }
  return seed;
}

}  // namespace veltor_native::proof_job
