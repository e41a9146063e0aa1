#include "veltor_native/proof_job/proof_job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumera/panic.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/testing/verifier/verifier.h"
#include "orvik_vm/vm/vm.h"
#include "veltor_native/runtime/runtime.h"

namespace veltor_native::proof_job {
namespace {

using lumera::math::BFieldElement;
using orvik_isa::test_assembly::assemble;
using runtime::Runtime;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The longest wait for another thread. A callback that is lost then shows up as a failed test
// instead of a run that blocks for good; a wait that succeeds returns as soon as its result is
// ready.
constexpr auto kHang = std::chrono::seconds(60);

// With a single worker, a step that held the worker would keep every other task from running,
// which ProvingLeavesTheRuntimeWorkerFree depends on. Blocking steps draw on the separate limit of
// four threads.
runtime::Options small_runtime() {
  runtime::Options options;
  options.worker_threads = 1;
  options.max_blocking_threads = 4;
  return options;
}

// A prover stand-in: counts its calls, remembers the seeds, heights and modes it saw and
// returns a proof of one element.
struct FakeProver {
  // Atomic because it is raised outside the lock on a blocking thread. Tests read the vectors
  // without the lock, but only after run_job has returned: the promise and future order those
  // reads after the prover's writes.
  std::atomic<int> calls{0};
  std::mutex mu;
  std::vector<Seed> seeds;
  std::vector<std::size_t> heights;
  std::vector<orvik_vm::config::LdeTraceCaching> modes;

  // The prover lambda captures `this`, so the FakeProver must outlive the jobs started with these
  // services. The default of 2^40 bytes lies above the estimate for padded height 2^23, so the
  // memory check does not interfere unless a test passes a smaller figure.
  ProofJobServices services(uint64_t memory = uint64_t{1} << 40) {
    return {[this](Claim, AlgebraicExecutionTrace trace, const Seed& seed,
                   orvik_vm::config::LdeTraceCaching caching) -> tl::expected<Proof, ProvingError> {
              ++calls;
              const std::lock_guard lock(mu);
              seeds.push_back(seed);
              heights.push_back(trace.height());
              modes.push_back(caching);
              return Proof{{BFieldElement(42)}};
            },
            [memory] { return memory; }};
  }
};

// Starts the job from a task on `runtime` and waits for its result.
ProofJobResult run_job(Runtime& runtime, const Program& program, Claim claim,
                       std::optional<uint8_t> limit, ProofJobServices services,
                       NonDeterminism nd = {}) {
  // Shared because std::function needs a copyable callable and a promise can only be moved. It
  // also keeps the promise alive for a job that ends after the wait below has given up.
  auto result = std::make_shared<std::promise<ProofJobResult>>();
  std::future<ProofJobResult> future = result->get_future();
  // The capture copies the program, the limit and the services, so the task does not refer to this
  // function's frame. The lambda is mutable so that the claim, the tokens and the services can be
  // moved on into the job.
  runtime.spawn([=, claim = std::move(claim), nd = std::move(nd)]() mutable {
    prove_in_process(
        program, std::move(claim), std::move(nd), limit,
        [result](ProofJobResult r) { result->set_value(std::move(r)); }, std::move(services));
  });
  // ADD_FAILURE records the failure and carries on; the ASSERT macros return without a value and
  // cannot be used in a function that returns a result.
  if (future.wait_for(kHang) != std::future_status::ready) {
    ADD_FAILURE() << "the job did not end";
    return tl::unexpected(std::string("hung"));
  }
  return future.get();
}

// Values are appended in the order given, and that order counts: {7, 4, 3} means that the program
// writes 7 first.
Claim claim_for(const Program& program, std::vector<uint64_t> output,
                std::vector<uint64_t> input = {}) {
  Claim claim = Claim::about_program(program);
  for (const uint64_t v : input) claim.input.push_back(BFieldElement(v));
  for (const uint64_t v : output) claim.output.push_back(BFieldElement(v));
  return claim;
}

// 7 comparisons of distinct large u32 values: about 30 processor rows, but a u32 table of over
// 256 rows, so padded height 512 without a tall processor trace.
const Program& tall_u32_table() {
  // Assembled on first use and kept for the whole test run, so the returned reference stays valid.
  static const Program kProgram = [] {
    std::string text;
    for (uint64_t i = 0; i < 7; ++i) {
      // The operands fall by 3 and by 7 per round, from 4294967295 and 4294967000 down to
      // 4294967277 and 4294966958, so no value occurs twice. The pop removes the comparison's
      // result, and each round leaves the stack as it found it.
      text += fmt::format("push {} push {} lt pop 1 ", 4294967295 - 3 * i, 4294967000 - 7 * i);
    }
    return assemble(text + "halt");
  }();
  return kProgram;
}

TEST(ProofJob, ProvesWhenTheOutputMatches) {
  Runtime runtime(small_runtime());
  FakeProver prover;
  // Reads 3 and 4, writes 7, then 4 and 3 (write_io pops the top first).
  const Program program = assemble("read_io 2 dup 1 dup 1 add write_io 1 write_io 2 halt");
  const auto result =
      run_job(runtime, program, claim_for(program, {7, 4, 3}, {3, 4}), 23, prover.services());
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->elements, std::vector<BFieldElement>{BFieldElement(42)});
  // The count runs on over both jobs of this test, since they share one prover: 1 here, 2 after
  // the silent program.
  EXPECT_EQ(prover.calls, 1);
  // Just in time, whatever OVM_LDE_TRACE says.
  EXPECT_EQ(prover.modes, std::vector<orvik_vm::config::LdeTraceCaching>{
                              orvik_vm::config::LdeTraceCaching::kNoCache});
  // A program that writes nothing matches an empty output.
  const Program silent = assemble("halt");
  // A lone halt has padded height 2^8, so this job also shows that a height equal to the limit is
  // accepted.
  EXPECT_TRUE(run_job(runtime, silent, claim_for(silent, {}), 8, prover.services()).has_value());
  EXPECT_EQ(prover.calls, 2);
}

TEST(ProofJob, RefusesAnOutputOtherThanTheClaimsBeforeProving) {
  Runtime runtime(small_runtime());
  FakeProver prover;
  const Program program = assemble("push 3 push 2 push 1 write_io 3 halt");  // writes 1, 2, 3
  // The matching claim comes first, to show that this program does reach the prover. It brings the
  // count to 1, where the refused claims below must leave it.
  ASSERT_TRUE(run_job(runtime, program, claim_for(program, {1, 2, 3}), 8, prover.services()));
  // In turn: a wrong last value, a trailing zero too many, a value missing, the right values
  // reversed, and nothing at all. The comparison covers length and order, and a zero is not taken
  // as padding.
  const std::vector<std::vector<uint64_t>> kWrong = {
      {1, 2, 4}, {1, 2, 3, 0}, {1, 2}, {3, 2, 1}, {}};
  for (const auto& output : kWrong) {
    SCOPED_TRACE(::testing::PrintToString(output));
    const auto result = run_job(runtime, program, claim_for(program, output), 8, prover.services());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "VM output does not match claim output");
  }
  EXPECT_EQ(prover.calls, 1);
}

TEST(ProofJob, AFailedRunGivesTheVmErrorLineAndNoState) {
  Runtime runtime(small_runtime());
  FakeProver prover;
  // The 0 on top of the stack fails the assert; 77 is the error id that must come through in the
  // text.
  const Program program = assemble("push 5 push 0 assert error_id 77 halt");
  const auto result = run_job(runtime, program, claim_for(program, {}), 8, prover.services());
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), StartsWith("VM execution failed: VM error: assertion failed"));
  EXPECT_THAT(result.error(), HasSubstr("77"));
  // The state box (registers, sponge) stays out: one line.
  EXPECT_EQ(result.error().find('\n'), std::string::npos);
  EXPECT_THAT(result.error(), ::testing::Not(HasSubstr("VM state")));
  EXPECT_EQ(prover.calls, 0);
}

TEST(ProofJob, PaddedHeightLimit) {
  // The height on an independent path: a plain traced run.
  const auto traced = orvik_vm::vm::VM::trace_execution(tall_u32_table(), {}, {});
  ASSERT_TRUE(traced.has_value());
  // Any height from 257 to 512 pads to 2^9, the figure that the expected message below names.
  ASSERT_GT(traced->trace.height(), 256u);
  ASSERT_LE(traced->trace.height(), 512u);
  // Fewer than 256 processor rows means that a limit of 8 cannot stop this run early. The refusal
  // in that case must therefore come from the padded height, checked after the run has ended.
  ASSERT_LT(traced->trace.processor_trace.n_rows(), 256u);

  Runtime runtime(small_runtime());
  struct Case {
    std::optional<uint8_t> limit;
    std::optional<std::string> error;
  };
  // The program pads to 2^9, so 8 is the highest limit that refuses it and 9 the lowest that lets
  // it through. Without a limit the height is not checked at all.
  const Case kCases[] = {
      {8, "Proof complexity limit exceeded: padded height 2^9 exceeds limit 2^8"},
      // Stopped early, after one processor row: the run names the height it reached.
      {0, "Proof complexity limit exceeded: padded height 2^1 exceeds limit 2^0"},
      {9, std::nullopt},
      {23, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : kCases) {
    // The cast prints the limit as a number, where a uint8_t would print as a character; -1 marks
    // the case without a limit.
    SCOPED_TRACE(c.limit ? static_cast<int>(*c.limit) : -1);
    // A new prover for each case, so that a count of 0 or a single recorded height speaks for this
    // case alone.
    FakeProver prover;
    const auto result = run_job(runtime, tall_u32_table(), claim_for(tall_u32_table(), {}), c.limit,
                                prover.services());
    if (c.error) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *c.error);
      EXPECT_EQ(prover.calls, 0);
    } else {
      ASSERT_TRUE(result.has_value()) << result.error();
      ASSERT_EQ(prover.heights.size(), 1u);
      EXPECT_EQ(prover.heights[0], traced->trace.height());
    }
  }
}

// A run that never halts ends once its processor rows pass the limit's padded height.
TEST(ProofJob, ARunThatNeverHaltsStopsAtTheLimit) {
  Runtime runtime(small_runtime());
  FakeProver prover;
  // The call enters l, and recurse starts l again each time, so the halt after the call is not
  // reached.
  const Program forever = assemble("call l halt l: recurse");
  // The runs are cut off once they exceed 256 and 1024 processor rows, and report 2^9 and 2^11:
  // one above the limit, not a height measured on a finished trace.
  for (const uint8_t limit : {8, 10}) {
    const auto result = run_job(runtime, forever, claim_for(forever, {}), limit, prover.services());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              fmt::format("Proof complexity limit exceeded: padded height 2^{} exceeds limit 2^{}",
                          limit + 1, limit));
  }
  EXPECT_EQ(prover.calls, 0);
}

TEST(ProofJob, RefusesAProofTheMemoryCannotHold) {
  Runtime runtime(small_runtime());
  FakeProver prover;
  const Program program = assemble("halt");  // padded height 2^8
  const uint64_t needed = estimated_proving_memory(8);
  // One byte less than the estimate is refused and exactly the estimate is enough, which pins the
  // comparison at its boundary. The message must name both figures.
  const auto refused =
      run_job(runtime, program, claim_for(program, {}), 23, prover.services(needed - 1));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), fmt::format("Proof generation failed: padded height 2^8 needs an "
                                         "estimated {} bytes of memory, but {} bytes are "
                                         "available",
                                         needed, needed - 1));
  EXPECT_EQ(prover.calls, 0);
  EXPECT_TRUE(run_job(runtime, program, claim_for(program, {}), 23, prover.services(needed)));
  EXPECT_EQ(prover.calls, 1);
}

TEST(ProofJob, ProverFailures) {
  Runtime runtime(small_runtime());
  const Program program = assemble("halt");
  // Pairs a given proving step with 2^40 bytes of memory, so that the job gets past the memory
  // check and the step's own failure is what it reports.
  const auto with_prover = [](ProveStep prove) {
    return ProofJobServices{std::move(prove), [] { return uint64_t{1} << 40; }};
  };
  const auto panicked =
      run_job(runtime, program, claim_for(program, {}), 8,
              with_prover([](Claim, AlgebraicExecutionTrace, const Seed&,
                             LdeTraceCaching) -> tl::expected<Proof, ProvingError> {
                throw lumera::Panic("boom");
              }));
  ASSERT_FALSE(panicked.has_value());
  // The task number is left open, because it depends on how many steps the process has started
  // before this one.
  EXPECT_THAT(panicked.error(), StartsWith("Proof generation task failed: task "));
  EXPECT_THAT(panicked.error(), ::testing::EndsWith(" panicked with message \"boom\""));

  // The prover's error in its display text, not its debug form ("RowLengthMismatch(379, 378)",
  // "FriSetup(ExpansionFactorBelowTwo)").
  struct Case {
    ProvingError error;
    // Null where the exact wording is not pinned; such a case is still compared with the error's
    // own to_string().
    const char* text;
  };
  const Case kCases[] = {
      {{orvik_vm::error::RowLengthMismatch{379, 378}}, "expected row of length 379 but got 378"},
      {{orvik_vm::error::FriParameterError{
           orvik_vm::error::FriParameterError::Kind::kExpansionFactorBelowTwo, {}}},
       nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error.debug_string());
    const auto failed =
        run_job(runtime, program, claim_for(program, {}), 8,
                with_prover([&](Claim, AlgebraicExecutionTrace, const Seed&,
                                LdeTraceCaching) -> tl::expected<Proof, ProvingError> {
                  return tl::unexpected(c.error);
                }));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Proof generation failed: " + c.error.to_string());
    if (c.text != nullptr) {
      EXPECT_EQ(c.error.to_string(), c.text);
    }
    // Shows that the two forms differ for this error; if they were equal, the comparison above
    // could not tell which one the job used.
    EXPECT_NE(c.error.to_string(), c.error.debug_string());
  }
}

// While one job proves, the runtime's only worker serves other tasks; the prover runs on a
// blocking thread, not on the worker.
TEST(ProofJob, ProvingLeavesTheRuntimeWorkerFree) {
  Runtime runtime(small_runtime());
  std::promise<void> other_task_ran;
  std::shared_future<void> ran = other_task_ran.get_future().share();
  std::promise<std::thread::id> prover_thread;
  std::promise<std::thread::id> worker_thread;
  // Records the id of the only worker thread, to compare with the thread that the prover ran on.
  runtime.spawn([&] { worker_thread.set_value(std::this_thread::get_id()); });
  const Program program = assemble("halt");
  std::atomic<bool> other_ran{false};
  ProofJobServices services{[&](Claim, AlgebraicExecutionTrace, const Seed&,
                                LdeTraceCaching) -> tl::expected<Proof, ProvingError> {
                              prover_thread.set_value(std::this_thread::get_id());
                              // The prover itself starts the other task and then waits for it. On
                              // the sole worker that task could not begin until the prover
                              // returned, so the wait would run out and other_ran would stay
                              // false.
                              runtime.spawn([&] { other_task_ran.set_value(); });
                              other_ran = ran.wait_for(kHang) == std::future_status::ready;
                              return Proof{};
                            },
                            [] { return uint64_t{1} << 40; }};
  const auto result = run_job(runtime, program, claim_for(program, {}), 8, services);
  EXPECT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(other_ran) << "the other task never ran";
  std::future<std::thread::id> prover = prover_thread.get_future();
  std::future<std::thread::id> worker = worker_thread.get_future();
  // Each future is waited for with a bound before get(), which would block for good if the prover
  // or the worker task had never set its value.
  ASSERT_EQ(prover.wait_for(kHang), std::future_status::ready) << "the prover was never called";
  ASSERT_EQ(worker.wait_for(kHang), std::future_status::ready) << "the worker task never ran";
  EXPECT_NE(prover.get(), worker.get());
}

TEST(ProofJob, EveryProofGetsAFreshSeed) {
  Runtime runtime(small_runtime());
  FakeProver prover;
  const Program program = assemble("halt");
  // Both jobs get the same program and claim, so nothing in their inputs can account for different
  // seeds. Two random draws of 32 bytes coincide with negligible probability.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(run_job(runtime, program, claim_for(program, {}), 8, prover.services()));
  }
  ASSERT_EQ(prover.seeds.size(), 2u);
  EXPECT_NE(prover.seeds[0], prover.seeds[1]);
}

// A step's fate as the job reports it after "VM execution task failed: " or "Proof generation
// task failed: ": a panic with its message, any other exception, or a step the blocking pool
// dropped unrun; each names its own task.
TEST(ProofJob, StepFatesNameTheirTask) {
  using internal::StepOutcome;
  Runtime runtime(small_runtime());
  struct Ended {
    std::promise<StepOutcome<int>> outcome;
    std::promise<bool> on_worker;
  };
  const auto resume_into = [&runtime](const std::shared_ptr<Ended>& ended) {
    return [&runtime, ended](StepOutcome<int> outcome) {
      // on_worker is set before the outcome, so once the outcome is ready, outcome_of can call
      // get() on the other future without a bound. The opposite order could leave it waiting.
      ended->on_worker.set_value(Runtime::current() == &runtime);
      ended->outcome.set_value(std::move(outcome));
    };
  };
  const auto outcome_of = [](const std::shared_ptr<Ended>& ended) -> StepOutcome<int> {
    auto future = ended->outcome.get_future();
    if (future.wait_for(kHang) != std::future_status::ready) {
      ADD_FAILURE() << "the step never ended";
      return tl::unexpected(std::string("hung"));
    }
    EXPECT_TRUE(ended->on_worker.get_future().get());
    return future.get();
  };
  struct Case {
    const char* name;
    std::function<StepOutcome<int>()> work;  // null: the step is dropped unrun
    std::string fate;                        // after "task N "
  };
  // The thrown 42 is no std::exception and falls to the catch-all handler, so its fate has no
  // message to quote.
  const Case kCases[] = {
      {"value", [] { return StepOutcome<int>(7); }, ""},
      {"panic", []() -> StepOutcome<int> { throw lumera::Panic("vm boom"); },
       "panicked with message \"vm boom\""},
      {"not an exception", []() -> StepOutcome<int> { throw 42; }, "panicked"},
      {"dropped unrun", nullptr, "was cancelled"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto ended = std::make_shared<Ended>();
    // No other step starts meanwhile: the step's number is the next one.
    const uint64_t task = internal::next_task_id() + 1;
    // An empty function selects the dropped case. There the Resumption reaches the end of the
    // block with its callback still unused, and its destructor hands over the cancellation. Either
    // branch draws exactly one task number, the one predicted above.
    if (c.work) {
      internal::run_blocking_step<int>(runtime, c.work, resume_into(ended));
    } else {
      // Dropped without having resumed, as the blocking pool drops a step once it shuts down.
      const internal::Resumption<int> dropped(runtime, internal::next_task_id(),
                                              resume_into(ended));
    }
    const StepOutcome<int> outcome = outcome_of(ended);
    if (c.fate.empty()) {
      EXPECT_EQ(outcome, StepOutcome<int>(7));
    } else {
      EXPECT_EQ(outcome, StepOutcome<int>(tl::unexpected(fmt::format("task {} {}", task, c.fate))));
    }
  }
}

TEST(ProofJob, NeedsARuntime) {
  const Program program = assemble("halt");
  FakeProver prover;
  EXPECT_THAT(
      [&] {
        // The test thread has entered no runtime. The panic is thrown to the caller directly and
        // does not arrive through `done`, which is why the callback here can be empty.
        prove_in_process(
            program, claim_for(program, {}), {}, 8, [](ProofJobResult) {}, prover.services());
      },
      ::testing::ThrowsMessage<lumera::Panic>("no asynchronous runtime"));
}

TEST(ProofJob, PaddedHeightAndMemoryFigures) {
  struct Case {
    std::size_t height;
    uint8_t log2;
  };
  // The pairs around 256 and 8388608 (2^23) show the rounding: an exact power of two keeps its
  // exponent, and one row more raises it, so 256 gives 8 and 257 gives 9.
  const Case kCases[] = {{0, 0},   {1, 0},   {2, 1},        {256, 8},
                         {257, 9}, {512, 9}, {8388608, 23}, {8388609, 24}};
  for (const Case& c : kCases) EXPECT_EQ(log2_padded_height(c.height), c.log2) << c.height;
  // Doubling the height doubles the estimate; the largest limit's figure is finite.
  EXPECT_EQ(estimated_proving_memory(20), 2 * estimated_proving_memory(19));
  // Pins the absolute figure, which the ratio above leaves open: 11992 bytes for each of 2^21
  // rows, or 25149046784 bytes.
  EXPECT_EQ(estimated_proving_memory(21), uint64_t{11992} << 21);
  EXPECT_LT(estimated_proving_memory(23), uint64_t{1} << 40);
  // A height of 2^200 rows has no byte count that fits in 64 bits; the estimate gives the largest
  // value instead of wrapping round to a small one that would pass the memory check.
  EXPECT_EQ(estimated_proving_memory(200), std::numeric_limits<uint64_t>::max());
  EXPECT_GT(available_memory(), 0u);
}

// The job's own prover: its proofs verify, and two jobs on the same inputs draw different
// seeds, so their proofs differ.
TEST(ProofJob, RealProofsVerify) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "proofs are for release builds; the verifier's own tests prove under sanitizers";
#endif
  Runtime runtime(small_runtime());
  // With input 3 and 4 the program writes their sum 7, then multiplies the copy it kept by the
  // divined 5 and writes 35. The 5 is not part of the claim.
  const Program program = assemble("read_io 2 add dup 0 write_io 1 divine 1 mul write_io 1 halt");
  NonDeterminism nd;
  nd.individual_tokens = {BFieldElement(5)};
  const Claim claim = claim_for(program, {7, 35}, {3, 4});
  const auto first = run_job(runtime, program, claim, 23, in_process_services(), nd);
  ASSERT_TRUE(first.has_value()) << first.error();
  const auto verdict = orvik_vm::testing::verifier::verify(claim, *first);
  EXPECT_TRUE(verdict.has_value()) << verdict.error();
  const auto second = run_job(runtime, program, claim, 23, in_process_services(), nd);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_TRUE(orvik_vm::testing::verifier::verify(claim, *second).has_value());
  // Program, claim and tokens are the same for both jobs, so the difference comes from the seed.
  EXPECT_NE(first->elements, second->elements);
  // A claim with another output does not verify with the job's proof.
  Claim other = claim;
  other.output[1] = BFieldElement(36);
  EXPECT_FALSE(orvik_vm::testing::verifier::verify(other, *first).has_value());
}

}  // namespace
}  // namespace veltor_native::proof_job
