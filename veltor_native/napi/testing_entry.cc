// Entry points of the module's test build only (never in the shipped module): the VM
// self-test, bodies that panic, and a view of the runtime slot, for the JavaScript tests of
// the call frames.
#include <node_api.h>

#include <string>

#include "lumera/panic.h"
#include "veltor_native/module_functions/module_functions.h"
#include "veltor_native/napi/frames.h"
#include "veltor_native/napi/registry.h"
#include "veltor_native/runtime/runtime.h"

namespace veltor_native::napi {
namespace {

using runtime::Completion;
using runtime::Runtime;
using runtime::RuntimeSlot;

// kind 0: a panic of fixed text; 1: one formatted at run time; 2: an exception that is no
// panic; else resolves with `text`.
void async_panic(std::string text, int64_t kind, Completion done) {
  if (kind == 0) lumera::panic(text);
  if (kind == 1) lumera::panic_fmt("{}", text);
  if (kind == 2) throw std::runtime_error(text);
  done.settle(std::move(text));
}

// As async_panic, synchronously.
std::string sync_panic(std::string text, int64_t kind) {
  if (kind == 0) lumera::panic(text);
  if (kind == 1) lumera::panic_fmt("{}", text);
  if (kind == 2) throw std::runtime_error(text);
  return text;
}

std::string runtime_state() {
  return std::string("{\"entered\":") + (Runtime::current() != nullptr ? "true" : "false") +
         ",\"unlocked\":" + (RuntimeSlot::instance().unlocked() ? "true" : "false") + "}";
}

// The calling thread's view, outside any frame.
napi_value raw_runtime_state(napi_env env, napi_callback_info) {
  const std::string text = runtime_state();
  napi_value value = nullptr;
  (void)napi_create_string_utf8(env, text.data(), text.size(), &value);
  return value;
}

void async_runtime_state(Completion done) { done.settle(runtime_state()); }

const Registrar kTestingEntries([](Registry& r) {
  r.add_function("quickVmTest", "quick_vm_test",
                 module_function<&module_functions::quick_vm_test_default>);
  r.add_function("testAsyncPanic", "test_async_panic", async_method<nullptr, &async_panic>);
  r.add_function("testSyncPanic", "test_sync_panic", sync_method<nullptr, &sync_panic>);
  r.add_function("testRuntimeState", "test_runtime_state", raw_runtime_state);
  r.add_function("testAsyncRuntimeState", "test_async_runtime_state",
                 async_method<nullptr, &async_runtime_state>);
});

}  // namespace
}  // namespace veltor_native::napi
