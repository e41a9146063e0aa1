// The prover's run-time setting from the environment: whether the master tables keep their
// low-degree extension (OVM_LDE_TRACE). Each thread reads the variable once, on first use,
// into its own `CONFIG`; nothing changes it afterwards, so reading needs no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orvik_vm::config {

inline constexpr const char* kLdeTraceVariable = "OVM_LDE_TRACE";

enum class LdeTraceCaching : uint8_t {
  kCache,    // keep the low-degree extension in memory
  kNoCache,  // recompute values just in time
};

struct Config {
  // Absent: the prover decides per table by a trial reservation.
  std::optional<LdeTraceCaching> lde_trace_caching;

  // Reads OVM_LDE_TRACE now.
  [[nodiscard]] static Config from_env();
  // The choice a setting's text names: "cache" or "no_cache" with ASCII letters in either
  // case, nothing trimmed; absent for anything else and for no setting (nullptr).
  [[nodiscard]] static Config parse(const char* text);

  friend bool operator==(const Config&, const Config&) = default;
};

// This thread's setting, read from the environment when the thread first uses it.
extern thread_local const Config CONFIG;

// The automatic mode's test for one table: whether an extension of `n_rows` x `n_columns`
// elements of `element_size` bytes has a representable size that fits within the memory the
// machine has available now. A trial reservation alone proves nothing where the system
// overcommits, so the prover caches automatically only when this holds and the reservation
// then succeeds.
[[nodiscard]] bool extension_fits_in_memory(uint64_t n_rows, uint64_t n_columns,
                                            uint64_t element_size);

// The memory the machine has available now, in bytes; none where it cannot be told.
[[nodiscard]] std::optional<uint64_t> available_memory_bytes();

}  // namespace orvik_vm::config
