// Completion: how an asynchronous call ends, exactly once, from whichever thread finishes it.
// Thread-safe.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "veltor_native/error/error.h"

namespace veltor_native::runtime {

// A result text, or an error value.
using Outcome = tl::expected<std::string, error::Error>;

// The rejection text of a panic whose message was formatted at run time.
inline constexpr std::string_view kPanicInAsyncFunction = "Panic in async function";

// The rejection that an exception escaping an asynchronous body gets: GenericFailure with the
// message of a lumera::Panic of fixed text, else "Panic in async function".
[[nodiscard]] error::Error panic_rejection(const std::exception_ptr& exception);

// The settlement of one call. Copies share it: the first `settle` wins and later ones are
// ignored; when the last copy goes unsettled (a task dropped unrun), the call is rejected
// with "Panic in async function".
class Completion {
 public:
  // `sink` receives the one outcome, on the thread that settles; it must not throw.
  explicit Completion(std::function<void(Outcome)> sink);

  void settle(Outcome outcome) const;

  // Runs fn(); an exception escaping it settles the call with its panic_rejection.
  template <typename F>
  void guard(F&& fn) const noexcept {
    try {
      std::forward<F>(fn)();
    } catch (...) {
      settle(tl::unexpected(panic_rejection(std::current_exception())));
    }
  }

  [[nodiscard]] bool settled() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace veltor_native::runtime
