// The call frames of every JavaScript entry point: module functions, constructors,
// synchronous methods and asynchronous methods that return a Promise. A body is a plain C++
// function of converted arguments; the frame reads `this` and the arguments, enters the
// runtime, runs the body and turns its outcome (or a panic) into a string, a thrown Error or
// a settled Promise. Only on the JavaScript thread.
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "veltor_native/error/error.h"
#include "veltor_native/napi/convert.h"
#include "veltor_native/runtime/completion.h"

namespace veltor_native::napi {

using runtime::Completion;
using runtime::Outcome;

// A JavaScript class whose instances carry a native value of no state; the type tag tells
// its instances from any other object, wrapped or not.
struct ClassInfo {
  const char* name;  // as in the unwrap message: "WalletManager"
  napi_type_tag tag;
};

namespace internal {

// The conversion of one argument, by its native type.
template <typename T>
struct Arg;
template <>
struct Arg<std::string> {
  static Expected<std::string> from(napi_env env, napi_value v) { return to_string(env, v); }
};
template <>
struct Arg<int64_t> {
  static Expected<int64_t> from(napi_env env, napi_value v) { return to_int64(env, v); }
};
template <>
struct Arg<std::optional<int64_t>> {
  static Expected<std::optional<int64_t>> from(napi_env env, napi_value v) {
    return to_optional_int64(env, v);
  }
};
template <>
struct Arg<std::vector<std::string>> {
  static Expected<std::vector<std::string>> from(napi_env env, napi_value v) {
    return to_string_array(env, v);
  }
};

template <>
struct Arg<bip39::Wiped<std::string>> {
  static Expected<bip39::Wiped<std::string>> from(napi_env env, napi_value v) {
    return to_secret_string(env, v);
  }
};
template <>
struct Arg<bip39::Wiped<std::vector<std::string>>> {
  static Expected<bip39::Wiped<std::vector<std::string>>> from(napi_env env, napi_value v) {
    return to_secret_string_array(env, v);
  }
};

template <typename... A>
struct ArgList {
  using Values = std::tuple<std::decay_t<A>...>;
  static constexpr std::size_t kCount = sizeof...(A);
};

// The argument list of a body: all its parameters (synchronous), or all but the trailing
// Completion (asynchronous).
template <auto Body>
struct SyncBody;
template <typename R, typename... A, R (*Body)(A...)>
struct SyncBody<Body> : ArgList<A...> {};

template <typename... A, std::size_t... I>
auto take_first(std::index_sequence<I...>) -> ArgList<std::tuple_element_t<I, std::tuple<A...>>...>;
template <auto Body>
struct AsyncBody;
template <typename... A, void (*Body)(A...)>
struct AsyncBody<Body> : decltype(take_first<A...>(std::make_index_sequence<sizeof...(A) - 1>())) {
  static_assert(
      std::is_same_v<std::decay_t<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>,
                     Completion>,
      "an asynchronous body ends with its Completion");
};

// Reads `this` and the first `count` arguments (undefined where the caller passed fewer).
template <std::size_t kCount>
struct CallArgs {
  napi_value self = nullptr;
  std::array<napi_value, kCount == 0 ? 1 : kCount> argv{};
};
Expected<void> read_call(napi_env env, napi_callback_info info, std::size_t count, napi_value* self,
                         napi_value* argv);

// The native value of `self`, or "Failed to unwrap exclusive reference of `<class>` type from
// napi value" with the failed lookup's status.
Expected<void> unwrap(napi_env env, napi_value self, const ClassInfo& cls);

// Converts the arguments in order; the first failure ends it.
template <typename Values, std::size_t... I>
Expected<Values> convert_args([[maybe_unused]] napi_env env,
                              [[maybe_unused]] const napi_value* argv, std::index_sequence<I...>) {
  Values values;
  std::optional<error::Error> failure;
  [[maybe_unused]] const auto one = [&](auto& slot, napi_value v) {
    auto converted = Arg<std::decay_t<decltype(slot)>>::from(env, v);
    if (!converted) {
      failure = std::move(converted.error());
      return false;
    }
    slot = std::move(*converted);
    return true;
  };
  (void)(one(std::get<I>(values), argv[I]) && ...);
  if (failure) return tl::unexpected(std::move(*failure));
  return values;
}

// Runs `body` with the runtime entered; a panic becomes GenericFailure with its message.
Outcome run_entered(const std::function<Outcome()>& body);

// The string of a synchronous outcome, or null after throwing its error.
napi_value finish_sync(napi_env env, Outcome outcome);

inline Outcome to_outcome(std::string text) { return text; }
inline Outcome to_outcome(Outcome outcome) { return outcome; }

// Everything of the asynchronous frame after the arguments: the Promise, its thread-safe
// settle function, and spawning `start(completion)` on the runtime.
napi_value start_async(napi_env env, napi_ref self_ref, std::function<void(Completion)> start);

// The reference that keeps `this` alive until the Promise settles.
Expected<napi_ref> reference_this(napi_env env, napi_value self);

}  // namespace internal

// A module function: no `this`, no arguments (any given are ignored).
template <std::string (*Body)()>
napi_value module_function(napi_env env, napi_callback_info) {
  return internal::finish_sync(env, internal::run_entered([] { return Body(); }));
}

// The constructor of a class: wraps a fresh native value into `this`, tags it, returns it.
// Called without `new`, it throws a TypeError ("Class constructor <class> cannot be invoked
// without 'new'") and leaves `this` alone.
napi_value construct(napi_env env, napi_callback_info info, const ClassInfo& cls);
template <const ClassInfo* kClass>
napi_value constructor(napi_env env, napi_callback_info info) {
  return construct(env, info, *kClass);
}

// A synchronous method of kClass (or a module function with arguments, when kClass is null).
template <const ClassInfo* kClass, auto Body>
napi_value sync_method(napi_env env, napi_callback_info info) {
  using Sig = internal::SyncBody<Body>;
  internal::CallArgs<Sig::kCount> call;
  if (auto read = internal::read_call(env, info, Sig::kCount, &call.self, call.argv.data());
      !read) {
    return internal::finish_sync(env, tl::unexpected(std::move(read.error())));
  }
  if constexpr (kClass != nullptr) {
    if (auto unwrapped = internal::unwrap(env, call.self, *kClass); !unwrapped) {
      return internal::finish_sync(env, tl::unexpected(std::move(unwrapped.error())));
    }
  }
  auto args = internal::convert_args<typename Sig::Values>(env, call.argv.data(),
                                                           std::make_index_sequence<Sig::kCount>());
  if (!args) return internal::finish_sync(env, tl::unexpected(std::move(args.error())));
  return internal::finish_sync(env, internal::run_entered([&] {
                                 return internal::to_outcome(std::apply(Body, std::move(*args)));
                               }));
}

// An asynchronous method of kClass (or a module function, when kClass is null): arguments are
// converted and their errors thrown before any Promise exists; the body then runs as a task on
// the runtime and settles the returned Promise through its Completion.
template <const ClassInfo* kClass, auto Body>
napi_value async_method(napi_env env, napi_callback_info info) {
  using Sig = internal::AsyncBody<Body>;
  internal::CallArgs<Sig::kCount> call;
  if (auto read = internal::read_call(env, info, Sig::kCount, &call.self, call.argv.data());
      !read) {
    return internal::finish_sync(env, tl::unexpected(std::move(read.error())));
  }
  napi_ref self_ref = nullptr;
  if constexpr (kClass != nullptr) {
    auto ref = internal::reference_this(env, call.self);
    if (!ref) return internal::finish_sync(env, tl::unexpected(std::move(ref.error())));
    self_ref = *ref;
    if (auto unwrapped = internal::unwrap(env, call.self, *kClass); !unwrapped) {
      (void)napi_delete_reference(env, self_ref);
      return internal::finish_sync(env, tl::unexpected(std::move(unwrapped.error())));
    }
  }
  auto args = internal::convert_args<typename Sig::Values>(env, call.argv.data(),
                                                           std::make_index_sequence<Sig::kCount>());
  if (!args) {
    if (self_ref != nullptr) (void)napi_delete_reference(env, self_ref);
    return internal::finish_sync(env, tl::unexpected(std::move(args.error())));
  }
  // The task must be copyable; the arguments, secrets in wiped buffers among them, are held
  // once behind the pointer and never copied.
  return internal::start_async(
      env, self_ref,
      [values = std::make_shared<typename Sig::Values>(std::move(*args))](Completion completion) {
        completion.guard([&] {
          std::apply(Body, std::tuple_cat(std::move(*values), std::make_tuple(completion)));
        });
      });
}

}  // namespace veltor_native::napi
