// The bodies of the module functions initNativeModule, getVersion and quickVmTest. Pure
// functions; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace veltor_native::module_functions {

// "🌊 Veltor Orvik VM Module - Ready!". Initialises nothing.
[[nodiscard]] std::string init_native_module();

// "0.1.0".
[[nodiscard]] std::string get_version();

// The program of the VM self-test.
inline constexpr std::string_view kQuickVmTestCode = " push  10  push  20  add  write_io  1  halt ";

// Runs `code` (a fixed text: a parse failure panics) on the VM with no input and returns
// "✅ Quick Test: 10 + 20 = " and the text form of the first output element (0 when there is
// none), or "❌ Quick Test Failed: " and the VM error's text when a step fails.
[[nodiscard]] std::string quick_vm_test(std::string_view code);
// quick_vm_test of kQuickVmTestCode: "✅ Quick Test: 10 + 20 = 30".
[[nodiscard]] std::string quick_vm_test_default();

}  // namespace veltor_native::module_functions
