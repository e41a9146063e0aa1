/*
 * Keeps a process-wide record of the module's functions and classes, and turns it into JavaScript
 * objects on an environment's exports. The add calls append to two vectors during static
 * initialisation, and a property list joins a class that is already recorded. define only reads
 * the record, so one record serves every environment. It stops at the first failing Node-API call
 * and hands back its status and a message, leaving the exports made so far in place.
 */
#include "veltor_native/napi/registry.h"

#include <fmt/format.h>

#include <algorithm>

#include "lumera/panic.h"

namespace veltor_native::napi {
namespace {

// The flags are 1, 2 and 4. Unlike the methods of a JavaScript class body, these are enumerable.
// The cast is needed because combining the enumerators gives an integer.
constexpr auto kMethodAttributes =
    static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
static_assert(kMethodAttributes == 7);

// The zero counts towards size(): "getVersion" has 10 characters and is stored as 11, which is why
// define passes size() - 1 as the length.
std::string with_terminator(std::string_view name) {
  std::string text(name);
  text.push_back('\0');
  return text;
}

}  // namespace

PropertyEntry::PropertyEntry(std::string_view name, napi_callback callback)
    : name(name),
      callback(callback),
      attributes(kMethodAttributes),
      is_constructor(name == "constructor") {
  // define hands the name over as a C string, so an embedded zero would silently cut it short.
  LUMERA_CHECK(name.find('\0') == std::string_view::npos,
               "a property name must not contain a zero byte");
}

Registry& Registry::instance() {
  // Never destroyed: environments may load the module until the process ends.
  static Registry* const registry = new Registry;
  return *registry;
}

void Registry::add_function(std::string_view js_name, std::string_view native_name,
                            napi_callback callback) {
  functions_.push_back({with_terminator(js_name), std::string(native_name), callback});
}

void Registry::add_class(std::string_view native_type_name) {
  classes_.push_back({std::string(native_type_name), with_terminator(native_type_name), {}});
}

void Registry::add_properties(std::string_view native_type_name,
                              std::vector<PropertyEntry> properties) {
  const auto cls = std::find_if(classes_.begin(), classes_.end(), [&](const auto& c) {
    return c.native_type_name == native_type_name;
  });
  LUMERA_CHECK(cls != classes_.end(), "a property list without its class");
  // Replaces the list rather than extending it, so a second call for the same class drops the
  // first call's entries.
  cls->properties = std::move(properties);
}

napi_status Registry::define(napi_env env, napi_value exports, std::string* failure) const {
  for (const FunctionRegistration& f : functions_) {
    napi_value fn;
    napi_status status = napi_create_function(
        env, f.registered_name.data(), f.registered_name.size() - 1, f.callback, nullptr, &fn);
    if (status == napi_ok) {
      status = napi_set_named_property(env, exports, f.registered_name.c_str(), fn);
    }
    if (status != napi_ok) {
      *failure = fmt::format("Failed to register function `{}`", f.native_name);
      return status;
    }
  }
  for (const ClassRegistration& c : classes_) {
    napi_callback constructor = nullptr;
    std::vector<napi_property_descriptor> methods;
    for (const PropertyEntry& p : c.properties) {
      if (p.is_constructor) {
        constructor = p.callback;
        continue;
      }
      // The descriptor borrows the name's characters from the registry entry, so the loop must
      // take entries by reference, not by copy.
      methods.push_back(
          {p.name.c_str(), nullptr, p.callback, nullptr, nullptr, nullptr, p.attributes, nullptr});
    }
    LUMERA_CHECK(constructor != nullptr, "a class without a constructor");
    // The methods go on the prototype as plain functions: methods of the class definition
    // would be guarded by the engine's receiver check, and a foreign `this` must reach the
    // frame, which names the class in its error.
    napi_value cls, prototype;
    napi_status status = napi_define_class(env, c.js_name.data(), c.js_name.size() - 1, constructor,
                                           nullptr, 0, nullptr, &cls);
    // Each step runs only if the one before succeeded, so `status` keeps the first failure.
    if (status == napi_ok) status = napi_get_named_property(env, cls, "prototype", &prototype);
    if (status == napi_ok) {
      status = napi_define_properties(env, prototype, methods.size(), methods.data());
    }
    // Comes last, so a class appears on `exports` only with its prototype complete.
    if (status == napi_ok) status = napi_set_named_property(env, exports, c.js_name.c_str(), cls);
    if (status != napi_ok) {
      *failure = fmt::format("Failed to define class `{}`", c.native_type_name);
      return status;
    }
  }
  return napi_ok;
}

}  // namespace veltor_native::napi
