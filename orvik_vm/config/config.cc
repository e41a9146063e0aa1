/*
 * Turns the environment setting into a Config and judges whether a table extension would fit in
 * memory. The two parts are independent: the setting is parsed once per thread, while free memory
 * is measured afresh on each call.
 */
#include "orvik_vm/config/config.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

namespace orvik_vm::config {

Config Config::from_env() { return parse(std::getenv(kLdeTraceVariable)); }

Config Config::parse(const char* text) {
  if (text == nullptr) return {};
  std::string value(text);
  for (char& c : value) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (value == "cache") return {LdeTraceCaching::kCache};
  if (value == "no_cache") return {LdeTraceCaching::kNoCache};
  return {};
}

thread_local const Config CONFIG = Config::from_env();

std::optional<uint64_t> available_memory_bytes() {
  // Linux: the kernel's estimate of memory available without swapping.
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  std::string unit;
  // Stops at the first entry without a unit, then falls through to sysconf if the key was not met.
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemAvailable:") return kib * 1024;
  }
#if defined(_SC_AVPHYS_PAGES)
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
  }
#endif
  return std::nullopt;
}

bool extension_fits_in_memory(uint64_t n_rows, uint64_t n_columns, uint64_t element_size) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
  // Divides before multiplying because the product could wrap: 2^40 rows by 2^30 columns would
  // come out as 0 and seem to fit.
  if (n_columns != 0 && n_rows > kMax / n_columns) return false;
  const uint64_t elements = n_rows * n_columns;
  if (element_size != 0 && elements > kMax / element_size) return false;
  const uint64_t bytes = elements * element_size;
  const auto available = available_memory_bytes();
  // Unknown memory counts as not fitting.
  return available.has_value() && bytes <= *available;
}

}  // namespace orvik_vm::config
