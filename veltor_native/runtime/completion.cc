/*
 * Delivers one outcome per call: copies of a Completion share a State whose atomic flag lets a
 * single settlement reach the sink, and the State's destructor rejects the call if none did.
 */
#include "veltor_native/runtime/completion.h"

#include <atomic>
#include <utility>

#include "lumera/panic.h"

namespace veltor_native::runtime {

error::Error panic_rejection(const std::exception_ptr& exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const lumera::Panic& panic) {
    // A panic without fixed text leaves the try block here and gets the same general message as a
    // foreign exception.
    if (panic.fixed_text()) return error::Error::generic(panic.what());
  } catch (...) {
  }
  return error::Error::generic(std::string(kPanicInAsyncFunction));
}

struct Completion::State {
  explicit State(std::function<void(Outcome)> sink) : sink(std::move(sink)) {}
  ~State() {
    // exchange returns the old value, so of several racing callers only the one that reads false
    // calls the sink.
    if (!settled.exchange(true)) {
      sink(tl::unexpected(error::Error::generic(std::string(kPanicInAsyncFunction))));
    }
  }

  std::atomic<bool> settled{false};
  std::function<void(Outcome)> sink;
};

Completion::Completion(std::function<void(Outcome)> sink)
    : state_(std::make_shared<State>(std::move(sink))) {}

void Completion::settle(Outcome outcome) const {
  if (!state_->settled.exchange(true)) state_->sink(std::move(outcome));
}

bool Completion::settled() const { return state_->settled.load(); }

}  // namespace veltor_native::runtime
