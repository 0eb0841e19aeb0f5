# The whole set-up lives behind these targets, so that a fresh machine needs nothing but `make test`.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
FUZZ_DIR  ?= build-fuzz
TSAN_DIR  ?= build-tsan
DEMO_DIR  ?= build-demo
JOBS      ?= $(shell nproc)
# Seconds each fuzz target runs under `make fuzz`.
Q_FUZZ_SECONDS ?= 120
GENERATOR := -G Ninja

.PHONY: all test check-includes check-format tidy tidy-diff tidy-setup tsan deps configure build bench fuzz demo clean

all: build

deps:
	@scripts/install-deps

# The libraries share one precompiled standard library, the test programs one with GoogleTest (Q_PCH), and each
# target compiles its sources in batches of eight (Q_UNITY): the code the sources of a batch share is generated
# once. Debug information is the line tables (-g1): the sanitizers' reports name every frame's file and line, and
# the compiler spends about a third less than with full debug information.
configure: deps
	@cmake -S . -B $(BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DQ_SANITIZE=ON -DQ_TESTS=ON -DQ_WERROR=ON -DQ_PCH=ON -DQ_UNITY=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: check-includes check-format build
	@cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@$(MAKE) --no-print-directory tsan

# The layering of the sources (see the script for the allowed directions); its self-test first shows that an
# upward include fails it.
check-includes: deps
	@scripts/check-includes --self-test
	@scripts/check-includes

# The layout of the sources: .clang-format (`scripts/check-format --fix` rewrites what differs).
check-format: deps
	@scripts/check-format

# The component layer against .clang-tidy (reserved and short names, the bug-prone and performance families),
# every finding an error: each source of TIDY_DIRS with the compile database of a configure of its own (one source
# per command: the batches and the precompiled headers of `make test` stay out, clang could read neither), their
# own headers with them (the engine's and the platform's hold the rules for new code only and stay out: see
# tidy-diff). Several CPU minutes: not in `make test`.
TIDY_DIRS := components chart design demo
TIDY_BUILD_DIR ?= build-tidy
space := $(subst ,, )
# Found when the target runs, after install-deps has had its chance to install it.
CLANG_TIDY ?= $$(command -v clang-tidy-14 || command -v clang-tidy)
tidy-setup: deps
	@scripts/install-deps --tidy
	@test -n "$(CLANG_TIDY)" || { echo "make tidy: clang-tidy is missing (Debian package clang-tidy)" >&2; exit 1; }
	@cmake -S . -B $(TIDY_BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DQ_SANITIZE=ON -DQ_TESTS=OFF -DQ_WERROR=ON >/dev/null

tidy: tidy-setup
	@bash -o pipefail -c 'find $(TIDY_DIRS) -name "*.cpp" -print0 | sort -z | \
	  xargs -0 -r -n 1 -P $(JOBS) $(CLANG_TIDY) -p $(TIDY_BUILD_DIR) --quiet --warnings-as-errors="*" \
	    --header-filter="^$(CURDIR)/($(subst $(space),|,$(strip $(TIDY_DIRS))))/" 2>&1 | \
	  { grep -Ev "^[0-9]+ warnings? generated\.$$" || true; }'

# The engine and the platform keep their old short names until a change touches them: `make tidy-diff` checks, with
# the same rules and compile database, the sources of engine/ and platform/ that differ from where the branch left
# TIDY_BASE (uncommitted and new files included), and reports in their headers only for the headers changed too.
# `make tidy-diff TIDY_BASE=HEAD~3` checks the last three commits and what is not yet committed.
TIDY_BASE ?= main
TIDY_DIFF_DIRS := engine platform
tidy_diff_changed = $(shell base=$$(git merge-base $(TIDY_BASE) HEAD 2>/dev/null) && \
  { git diff --name-only --diff-filter=d $$base -- $(foreach d,$(TIDY_DIFF_DIRS),'$(d)/*$(1)'); \
    git ls-files --others --exclude-standard -- $(foreach d,$(TIDY_DIFF_DIRS),'$(d)/*$(1)'); } | sort -u)
tidy-diff: tidy-setup
	@git merge-base $(TIDY_BASE) HEAD >/dev/null || { echo "make tidy-diff: no common commit with $(TIDY_BASE)" >&2; exit 1; }
	@sources="$(call tidy_diff_changed,.cpp)"; headers="$(subst $(space),|,$(strip $(subst .,\.,$(call tidy_diff_changed,.h))))"; \
	  test -n "$$sources" || { echo "make tidy-diff: no .cpp file of $(TIDY_DIFF_DIRS) differs from $(TIDY_BASE)"; exit 0; }; \
	  echo "make tidy-diff:" $$sources; \
	  filter="^$(CURDIR)/($$headers)$$"; test -n "$$headers" || filter='^$$'; \
	  bash -o pipefail -c 'printf "%s\0" "$$@" | xargs -0 -r -n 1 -P $(JOBS) $(CLANG_TIDY) -p $(TIDY_BUILD_DIR) \
	    --quiet --warnings-as-errors="*" --header-filter="$$0" 2>&1 | \
	    { grep -Ev "^[0-9]+ warnings? generated\.$$" || true; }' "$$filter" $$sources

# The threaded tests once more under ThreadSanitizer, in a small build of their own: the test programs hold only the
# sources of these suites (Q_TEST_SUITES), and only they and the libraries they link are built.
TSAN_TESTS := Thread.*:CriticalSection.*:Timer.*:Application.*
TSAN_COMPONENT_TESTS := Loading.*
TSAN_SUITES := Thread|CriticalSection|Timer|Application|Loading
tsan: deps
	@cmake -S . -B $(TSAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DQ_TSAN=ON -DQ_TESTS=ON -DQ_WERROR=ON -DQ_PCH=ON -DQ_UNITY=ON \
	  -DQ_TEST_SUITES="$(TSAN_SUITES)" >/dev/null
	@cmake --build $(TSAN_DIR) --target test_vcl_classes test_components -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1 $(TSAN_DIR)/tests/test_vcl_classes --gtest_filter='$(TSAN_TESTS)' --gtest_brief=1
	@TSAN_OPTIONS=halt_on_error=1 $(TSAN_DIR)/tests/test_components --gtest_filter='$(TSAN_COMPONENT_TESTS)' --gtest_brief=1

bench: deps
	@cmake -S . -B $(BENCH_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQ_TESTS=OFF -DQ_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@cmake --build $(BENCH_DIR) --target run_bench

# Every target runs (-k 0) even after another has found something; any finding fails the run.
fuzz:
	@scripts/install-deps --fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQ_TESTS=OFF -DQ_FUZZ=ON -DQ_FUZZ_SECONDS=$(Q_FUZZ_SECONDS) >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@cmake --build $(FUZZ_DIR) --target run_fuzz -- -k 0

# The demonstration program on its generated sample data, in an optimised build of its own holding only the program,
# the libraries it links and the sample-data tool: in a window when DISPLAY is set, otherwise a scripted tour. It
# runs in $(DEMO_DIR)/demo-out/, where every file it writes lands (the tour's pictures, exports, the statistics
# window's files), so nothing is written into the checkout.
demo: deps
	@echo "make demo: building the demonstration program in $(DEMO_DIR)/ ($(JOBS) jobs)"
	@cmake -S . -B $(DEMO_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DQ_TESTS=OFF -DQ_PCH=ON -DQ_UNITY=ON >/dev/null
	@cmake --build $(DEMO_DIR) --target QCubeDemo demo_data demo_large_cube -j $(JOBS)
	@mkdir -p $(DEMO_DIR)/demo-out
	@cd $(DEMO_DIR)/demo-out && ../bin/QCubeDemo

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(TSAN_DIR) $(DEMO_DIR) $(TIDY_BUILD_DIR)
