/*
 * Exercises the runtime, its process-wide slot and the settlement of calls using real threads.
 * Runtime tests hand results back through promises or rely on the runtime's destructor to join its
 * threads before they check anything. Completion tests collect outcomes in a local that outlives
 * the completion, because the sink may still run while the last copy is being destroyed.
 */
#include "veltor_native/runtime/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "lumera/panic.h"
#include "veltor_native/runtime/completion.h"

namespace veltor_native::runtime {
namespace {

using error::Error;
using testing::ThrowsMessage;

// An upper bound that turns a hang into a failure; a passing run goes on as soon as the future is
// ready.
constexpr auto kHang = std::chrono::seconds(60);

// One worker makes tasks share a thread, which the test of escaping exceptions depends on.
Options small_options() {
  Options options;
  options.worker_threads = 1;
  options.max_blocking_threads = 2;
  return options;
}

TEST(Runtime, TasksRunOnItsThreadsWithTheRuntimeEntered) {
  Runtime runtime(small_options());
  struct Seen {
    Runtime* current;
    std::thread::id thread;
  };
  std::promise<Seen> on_worker, on_blocking;
  runtime.spawn([&] { on_worker.set_value({Runtime::current(), std::this_thread::get_id()}); });
  runtime.spawn_blocking([&] {
    on_blocking.set_value({Runtime::current(), std::this_thread::get_id()});
  });
  const Seen worker = on_worker.get_future().get();
  const Seen blocking = on_blocking.get_future().get();
  EXPECT_EQ(worker.current, &runtime);
  EXPECT_EQ(blocking.current, &runtime);
  EXPECT_NE(worker.thread, std::this_thread::get_id());
  EXPECT_NE(blocking.thread, std::this_thread::get_id());
  // Workers and blocking threads are separate sets, so the two ids differ even though both jobs
  // belong to one runtime.
  EXPECT_NE(worker.thread, blocking.thread);
  EXPECT_EQ(Runtime::current(), nullptr);
}

TEST(Runtime, EnteringNestsAndRestores) {
  Runtime a(small_options()), b(small_options());
  {
    const Runtime::Enter enter_a(a);
    {
      // This guard saves a as the previous runtime, while the outer one saved null; leaving the
      // two scopes therefore gives back a and then null.
      const Runtime::Enter enter_b(b);
      EXPECT_EQ(Runtime::current(), &b);
    }
    EXPECT_EQ(Runtime::current(), &a);
  }
  EXPECT_EQ(Runtime::current(), nullptr);
}

TEST(Runtime, AnExceptionEscapingATaskLeavesTheWorkerServing) {
  Runtime runtime(small_options());
  // With a single worker, the second task can only run on the thread that this exception passed
  // through.
  runtime.spawn([] { throw lumera::Panic("lost"); });
  std::promise<void> next;
  runtime.spawn([&] { next.set_value(); });
  EXPECT_EQ(next.get_future().wait_for(kHang), std::future_status::ready);
}

TEST(RuntimeSlot, LivesFromTheFirstRegistrationToTheLastCleanUp) {
  RuntimeSlot& slot = RuntimeSlot::instance();
  // The slot is shared by the whole process, so this test needs it empty at the start and leaves
  // it empty at the end.
  EXPECT_THAT([&] { (void)slot.enter(); }, ThrowsMessage<lumera::Panic>("no asynchronous runtime"));
  slot.register_environment(small_options());
  // The count is now 2: the first unregister below brings it to 1 and keeps the runtime, the
  // second brings it to 0 and drops it.
  slot.register_environment(small_options());
  Runtime* first = nullptr;
  {
    const Runtime::Enter enter = slot.enter();
    first = Runtime::current();
    ASSERT_NE(first, nullptr);
    // Entered, yet the lock is free: it is held only while entering.
    EXPECT_TRUE(slot.unlocked());
  }
  EXPECT_EQ(Runtime::current(), nullptr);
  slot.unregister_environment();
  slot.with_runtime([&](Runtime& runtime) {
    EXPECT_EQ(&runtime, first);  // the same runtime for every environment
    EXPECT_FALSE(slot.unlocked());
  });
  EXPECT_TRUE(slot.unlocked());
  slot.unregister_environment();
  EXPECT_THAT([&] { slot.with_runtime([](Runtime&) {}); },
              ThrowsMessage<lumera::Panic>("no asynchronous runtime"));
  EXPECT_TRUE(slot.unlocked());
}

TEST(Completion, TheFirstSettlementWins) {
  std::vector<Outcome> seen;
  {
    const Completion completion([&](Outcome o) { seen.push_back(std::move(o)); });
    const Completion copy = completion;
    // Settling through the copy sets the flag that both objects share, so the rejection sent
    // through the original is ignored and settled() is true there too.
    copy.settle("first");
    completion.settle(tl::unexpected(Error::generic("second")));
    EXPECT_TRUE(completion.settled());
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], Outcome("first"));
}

TEST(Completion, ACallDroppedUnsettledIsRejectedAsAPanic) {
  std::vector<Outcome> seen;
  {
    // Declared before the completion, so destroyed after it. The runtime's destructor joins the
    // worker and releases the task's copy, so the rejection has arrived by the closing brace,
    // whether the task ran or was dropped.
    Runtime runtime(small_options());
    const Completion completion([&](Outcome o) { seen.push_back(std::move(o)); });
    runtime.spawn([completion] {});  // ends without settling
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], Outcome(tl::unexpected(Error::generic("Panic in async function"))));
}

TEST(Completion, GuardTurnsExceptionsIntoRejections) {
  struct Case {
    std::function<void()> body;
    Outcome outcome;
  };
  // Only the panic of fixed text keeps its message. The formatted one would read "formatted 7" but
  // is replaced, as are a standard exception and a thrown int.
  const Case kCases[] = {
      {[] { throw lumera::Panic("a fixed text"); }, tl::unexpected(Error::generic("a fixed text"))},
      {[] { lumera::panic_fmt("formatted {}", 7); },
       tl::unexpected(Error::generic("Panic in async function"))},
      {[] { throw std::runtime_error("not a panic"); },
       tl::unexpected(Error::generic("Panic in async function"))},
      {[] { throw 5; }, tl::unexpected(Error::generic("Panic in async function"))},
  };
  for (const Case& c : kCases) {
    std::optional<Outcome> seen;
    const Completion completion([&](Outcome o) { seen = std::move(o); });
    // guard runs the body and settles on the calling thread, so the outcome can be read without
    // waiting.
    completion.guard(c.body);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, c.outcome);
  }
}

}  // namespace
}  // namespace veltor_native::runtime
