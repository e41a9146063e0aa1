// The registry of what the module exports: module functions and classes with their property
// lists, recorded at load time (before the host calls the entry point) and defined on each
// environment's exports object when the host loads the module. Recording happens during static
// initialisation; defining only on JavaScript threads.
#pragma once

#include <node_api.h>

#include <string>
#include <string_view>
#include <vector>

namespace veltor_native::napi {

// A module function: its registered name is the JavaScript name followed by one zero byte.
struct FunctionRegistration {
  std::string registered_name;
  std::string native_name;  // in the creation failure: "Failed to register function `<>`"
  napi_callback callback;
};

// One property of a class. Attributes 7: writable, enumerable, configurable.
struct PropertyEntry {
  // REQUIRES: `name` holds no zero byte (a programming error otherwise).
  PropertyEntry(std::string_view name, napi_callback callback);

  std::string name;
  napi_callback callback;
  napi_property_attributes attributes;
  bool is_constructor;
};

struct ClassRegistration {
  std::string native_type_name;  // "WalletManager"
  std::string js_name;           // the same, followed by one zero byte
  std::vector<PropertyEntry> properties;
};

class Registry {
 public:
  [[nodiscard]] static Registry& instance();

  void add_function(std::string_view js_name, std::string_view native_name, napi_callback callback);
  // A class with an empty property list.
  void add_class(std::string_view native_type_name);
  // The property list of a class added before, joined to it by its native type name.
  void add_properties(std::string_view native_type_name, std::vector<PropertyEntry> properties);

  // Creates every module function and class on `exports`, in registration order: functions
  // first, then classes. On failure returns the failed call's status with its message in
  // `failure`, for the caller to throw.
  [[nodiscard]] napi_status define(napi_env env, napi_value exports, std::string* failure) const;

  [[nodiscard]] const std::vector<FunctionRegistration>& functions() const { return functions_; }
  [[nodiscard]] const std::vector<ClassRegistration>& classes() const { return classes_; }

 private:
  std::vector<FunctionRegistration> functions_;
  std::vector<ClassRegistration> classes_;
};

// Records at load time: a namespace-scope constant of this type runs `record(registry)`
// during static initialisation, in the order of the file.
struct Registrar {
  template <typename F>
  explicit Registrar(F&& record) {
    record(Registry::instance());
  }
};

}  // namespace veltor_native::napi
