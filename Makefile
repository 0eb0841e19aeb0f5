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

.PHONY: all test check-includes check-format tidy tidy-setup tsan deps configure build bench fuzz demo clean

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

test: check-includes check-format tidy build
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

# The lint gate (scripts/check-tidy): .clang-tidy over every source of the product, in the batches of eight of a
# configure of its own (one compile command per batch, without the precompiled headers of `make test`, which clang
# could not read). The bug-prone and performance families must be clean everywhere; the naming rules hold for the
# lines changed since the commit in .tidy-base. Results are kept per batch in ~/.cache/quorin-tidy (TIDY_CACHE), so
# only batches whose sources or headers changed are checked again.
TIDY_BUILD_DIR ?= build-tidy
# Found when the target runs, after install-deps has had its chance to install it.
CLANG_TIDY ?= $$(command -v clang-tidy-14 || command -v clang-tidy)
tidy-setup: deps
	@scripts/install-deps --tidy
	@test -n "$(CLANG_TIDY)" || { echo "make tidy: clang-tidy is missing (Debian package clang-tidy)" >&2; exit 1; }
	@cmake -S . -B $(TIDY_BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DQ_SANITIZE=ON -DQ_TESTS=OFF -DQ_WERROR=ON -DQ_UNITY=ON >/dev/null
	@cmake --build $(TIDY_BUILD_DIR) --target engine/olap/formula_gen/calc_parser.cpp \
	  engine/olap/formula_gen/calc_lexer.cpp >/dev/null

tidy: tidy-setup
	@CLANG_TIDY="$(CLANG_TIDY)" scripts/check-tidy $(TIDY_BUILD_DIR) --jobs $(JOBS) $(if $(TIDY_BASE),--base $(TIDY_BASE))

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
