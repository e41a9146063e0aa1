#include "veltor_native/napi/frames.h"

#include <fmt/format.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "lumera/panic.h"
#include "veltor_native/runtime/runtime.h"

namespace veltor_native::napi {
namespace internal {
namespace {

using error::Error;
using error::Status;
using runtime::RuntimeSlot;

// Whether a call's thread-safe function may still be used. The environment that made it
// deletes it when torn down (a worker thread ending) even while the call runs, and runs its
// finaliser just before; the finaliser closes the channel under the lock that every use holds.
struct SettleChannel {
  std::mutex mu;
  bool open = true;
};

// What the settle function needs on the JavaScript thread; freed with the thread-safe
// function.
struct PendingCall {
  napi_ref self_ref;
  napi_deferred deferred;
  std::shared_ptr<SettleChannel> channel;
};

void release_reference(napi_env env, napi_ref ref) {
  if (ref == nullptr) return;
  uint32_t count = 0;
  (void)napi_reference_unref(env, ref, &count);
  (void)napi_delete_reference(env, ref);
}

void reject(napi_env env, napi_deferred deferred, const Error& error) {
  napi_value value = make_error(env, error);
  if (value == nullptr) (void)napi_get_undefined(env, &value);
  (void)napi_reject_deferred(env, deferred, value);
}

// Runs on the JavaScript thread for the one outcome of a call; env is null when the
// environment is going away, and then only the outcome is freed.
void settle(napi_env env, napi_value /*js_callback*/, void* context, void* data) {
  const std::unique_ptr<Outcome> outcome(static_cast<Outcome*>(data));
  if (env == nullptr) return;
  auto* call = static_cast<PendingCall*>(context);
  release_reference(env, call->self_ref);
  call->self_ref = nullptr;
  if (!outcome->has_value()) return reject(env, call->deferred, outcome->error());
  const Expected<napi_value> text = from_string(env, **outcome);
  if (!text) return reject(env, call->deferred, text.error());
  if (const napi_status status = napi_resolve_deferred(env, call->deferred, *text);
      status != napi_ok) {
    reject(env, call->deferred, call_failed(status, "Resolve deferred value failed"));
  }
}

void free_pending_call(napi_env /*env*/, void* finalize_data, void* /*hint*/) {
  auto* call = static_cast<PendingCall*>(finalize_data);
  {
    const std::lock_guard lock(call->channel->mu);
    call->channel->open = false;
  }
  delete call;
}

}  // namespace

Expected<void> read_call(napi_env env, napi_callback_info info, std::size_t count, napi_value* self,
                         napi_value* argv) {
  size_t argc = count;
  const napi_status status = napi_get_cb_info(env, info, &argc, argv, self, nullptr);
  if (status != napi_ok) {
    return tl::unexpected(call_failed(status, "Failed to initialize napi function call."));
  }
  return {};
}

Expected<void> unwrap(napi_env env, napi_value self, const ClassInfo& cls) {
  void* native = nullptr;
  napi_status status = napi_unwrap(env, self, &native);
  bool tagged = false;
  if (status == napi_ok) status = napi_check_object_type_tag(env, self, &cls.tag, &tagged);
  if (status == napi_ok && !tagged) status = napi_invalid_arg;
  if (status != napi_ok) {
    return tl::unexpected(call_failed(
        status, fmt::format("Failed to unwrap exclusive reference of `{}` type from napi value",
                            cls.name)));
  }
  return {};
}

Outcome run_entered(const std::function<Outcome()>& body) {
  try {
    const runtime::Runtime::Enter entered = RuntimeSlot::instance().enter();
    return body();
  } catch (const std::exception& e) {
    // A panic in a synchronous body is thrown to JavaScript; the host goes on.
    return tl::unexpected(Error::generic(e.what()));
  } catch (...) {
    return tl::unexpected(Error::generic("Panic in sync function"));
  }
}

napi_value finish_sync(napi_env env, Outcome outcome) {
  if (outcome) {
    Expected<napi_value> text = from_string(env, *outcome);
    if (text) return *text;
    outcome = tl::unexpected(std::move(text.error()));
  }
  throw_error(env, outcome.error());
  return nullptr;
}

Expected<napi_ref> reference_this(napi_env env, napi_value self) {
  if (self == nullptr) {
    return tl::unexpected(Error{Status::kInvalidArg, "referenced ptr is null"});
  }
  napi_ref ref = nullptr;
  if (const napi_status status = napi_create_reference(env, self, 1, &ref); status != napi_ok) {
    return tl::unexpected(call_failed(status, "failed to create napi ref"));
  }
  return ref;
}

napi_value start_async(napi_env env, napi_ref self_ref, std::function<void(Completion)> start) {
  napi_value promise = nullptr, name = nullptr;
  napi_deferred deferred = nullptr;
  napi_threadsafe_function settle_fn = nullptr;
  napi_status status = napi_create_promise(env, &deferred, &promise);
  if (status == napi_ok) {
    status = napi_create_string_utf8(env, "veltor_native_call", NAPI_AUTO_LENGTH, &name);
  }
  auto channel = std::make_shared<SettleChannel>();
  auto call = std::make_unique<PendingCall>(PendingCall{self_ref, deferred, channel});
  if (status == napi_ok) {
    status = napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, call.get(),
                                             free_pending_call, call.get(), settle, &settle_fn);
  }
  if (status != napi_ok) {
    release_reference(env, self_ref);
    return finish_sync(env, tl::unexpected(call_failed(status, "Failed to create a Promise")));
  }
  (void)call.release();  // owned by the thread-safe function from here on

  // Settles once, from whichever thread ends the call; not at all once the environment is
  // gone, and its Promise with it.
  const Completion completion([settle_fn, channel](Outcome outcome) {
    const std::lock_guard lock(channel->mu);
    if (!channel->open) return;
    auto* data = new Outcome(std::move(outcome));
    if (napi_call_threadsafe_function(settle_fn, data, napi_tsfn_blocking) != napi_ok) {
      delete data;
    }
    (void)napi_release_threadsafe_function(settle_fn, napi_tsfn_release);
  });
  completion.guard([&] {
    RuntimeSlot::instance().with_runtime([&](runtime::Runtime& runtime) {
      runtime.spawn([start = std::move(start), completion]() mutable { start(completion); });
    });
  });
  return promise;
}

}  // namespace internal

napi_value construct(napi_env env, napi_callback_info info, const ClassInfo& cls) {
  napi_value self = nullptr;
  if (auto read = internal::read_call(env, info, 0, &self, nullptr); !read) {
    return internal::finish_sync(env, tl::unexpected(std::move(read.error())));
  }
  // Called without `new`, `this` is the global object (or whatever the caller bound): nothing
  // is attached to it.
  napi_value new_target = nullptr;
  if (const napi_status status = napi_get_new_target(env, info, &new_target); status != napi_ok) {
    return internal::finish_sync(
        env, tl::unexpected(call_failed(status, "Failed to initialize napi function call.")));
  }
  if (new_target == nullptr) {
    const std::string message =
        fmt::format("Class constructor {} cannot be invoked without 'new'", cls.name);
    (void)napi_throw_type_error(env, nullptr, message.c_str());
    return nullptr;
  }
  // The instance carries no state: its native value only marks it as one of the class.
  struct Instance {};
  const Outcome attached = internal::run_entered([&]() -> Outcome {
    auto instance = std::make_unique<Instance>();
    napi_status status = napi_wrap(
        env, self, instance.get(),
        [](napi_env, void* data, void*) { delete static_cast<Instance*>(data); }, nullptr, nullptr);
    if (status == napi_ok) {
      (void)instance.release();
      status = napi_type_tag_object(env, self, &cls.tag);
    }
    if (status != napi_ok) {
      return tl::unexpected(call_failed(status, "Failed to initialize class `constructor`"));
    }
    return std::string();
  });
  if (!attached) return internal::finish_sync(env, attached);
  return self;
}

}  // namespace veltor_native::napi
