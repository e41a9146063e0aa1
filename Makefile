# make test: install what is missing, build, run every test (release and sanitizer builds).
# make demo: the module's main job: a one-input, two-output transaction built and proven through
# the JavaScript API against a stand-in node on the loopback address (tools/demo.js).
JOBS ?= $(shell nproc)
CMAKE ?= cmake
RELEASE := build/release
ASAN := build/asan
TSAN := build/tsan
FUZZ := build/fuzz
# Seconds each fuzz target runs in make test.
FUZZ_SECONDS ?= 20
# Warnings are errors in the test builds; a plain build only shows them.
WERROR ?= OFF
test test-release test-asan test-tsan test-fuzz: WERROR = ON
# The sanitizer and fuzz builds: -O1 with line tables only. They build in well under half the
# time of -O2 with full debug information, and the reports still name file and line.
SANITIZER_BUILD_TYPE := -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"

.PHONY: all deps build test format format-check test-release test-asan test-tsan test-fuzz test-js demo bench clean

all: build

deps:
	@tools/install-deps

build: deps
	$(CMAKE) -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTOR_WERROR=$(WERROR)
	$(CMAKE) --build $(RELEASE) -j $(JOBS)

test-release: build
	ctest --test-dir $(RELEASE) -j $(JOBS) --output-on-failure

test-asan: deps
	$(CMAKE) -S . -B $(ASAN) -G Ninja $(SANITIZER_BUILD_TYPE) \
	  -DVELTOR_SANITIZER=address,undefined -DVELTOR_BENCH=OFF -DVELTOR_WERROR=$(WERROR)
	$(CMAKE) --build $(ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure

# ThreadSanitizer over every test: the pool's loops, the shared caches and everything built on
# them. oneTBB's own bookkeeping, invisible to ThreadSanitizer, is suppressed by
# tools/tsan-suppressions.txt (see there). A longer access history (history_size=5: a million
# accesses a thread) keeps the earlier side of such a report restorable, which the suppressions
# need: a worker's write to a task object on another thread's stack long ago otherwise shows
# as "failed to restore the stack" and escapes them.
test-tsan: deps
	$(CMAKE) -S . -B $(TSAN) -G Ninja $(SANITIZER_BUILD_TYPE) \
	  -DVELTOR_SANITIZER=thread -DVELTOR_BENCH=OFF -DVELTOR_WERROR=$(WERROR)
	$(CMAKE) --build $(TSAN) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 allocator_may_return_null=1 history_size=5 \
	  suppressions=$(CURDIR)/tools/tsan-suppressions.txt" \
	  ctest --test-dir $(TSAN) -j $(JOBS) --output-on-failure

# The decoders of outside data under libFuzzer (Clang, ASan+UBSan) for a fixed time each; a
# single allocation above 64 MiB counts as a failure. Findings land in $(FUZZ)/findings.
test-fuzz: deps
	$(CMAKE) -S . -B $(FUZZ) -G Ninja $(SANITIZER_BUILD_TYPE) \
	  -DCMAKE_CXX_COMPILER=clang++ -DVELTOR_SANITIZER=address,undefined \
	  -DVELTOR_FUZZ=ON -DVELTOR_BENCH=OFF -DVELTOR_WERROR=$(WERROR)
	$(CMAKE) --build $(FUZZ) -j $(JOBS) --target fuzzers
	@mkdir -p $(FUZZ)/findings
	@# The targets run side by side, one core each; each one's summary or failure is printed.
	@pids=""; for f in $(FUZZ)/fuzz/*/*_fuzz; do \
	  name=$$(basename $$f); mkdir -p $(FUZZ)/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -malloc_limit_mb=64 -rss_limit_mb=2048 \
	    -artifact_prefix=$(FUZZ)/findings/$$name- $(FUZZ)/corpus/$$name \
	    fuzz/$$(basename $$(dirname $$f))/seeds/$$name >$(FUZZ)/$$name.log 2>&1 & \
	  pids="$$pids $$!:$$name"; \
	done; failed=0; for p in $$pids; do \
	  name=$${p#*:}; \
	  if wait $${p%%:*}; then grep -E '^Done' $(FUZZ)/$$name.log | sed "s/^/$$name: /"; \
	  else echo "== $$name failed"; tail -n 60 $(FUZZ)/$$name.log; failed=1; fi; \
	done; exit $$failed

# The JavaScript tests, against the modules of the release build.
test-js: build
	@test -f $(RELEASE)/veltor_native/veltor_native.node || \
	  { echo "the Node.js module was not built"; exit 1; }
	VELTOR_NATIVE_DIR=$(CURDIR)/$(RELEASE)/veltor_native node --test test/*.test.js

# Every tracked C++ file as clang-format lays it out (.clang-format); `make format` rewrites them.
CXX_SOURCES = git ls-files '*.h' '*.cc'
format-check: deps
	@$(CXX_SOURCES) | xargs clang-format --dry-run -Werror
	@echo "format: every C++ file as clang-format lays it out"

format: deps
	@$(CXX_SOURCES) | xargs clang-format -i

# The release run goes last, so its summary closes the output.
test: format-check test-fuzz test-tsan test-asan test-release test-js

bench: build
	@for b in $(RELEASE)/bench/*/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

demo: build
	VELTOR_NATIVE_DIR=$(CURDIR)/$(RELEASE)/veltor_native node tools/demo.js

clean:
	rm -rf build
