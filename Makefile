# The whole set-up lives behind these targets, so that a fresh machine needs nothing but `make test`.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
FUZZ_DIR  ?= build-fuzz
TSAN_DIR  ?= build-tsan
JOBS      ?= $(shell nproc)
# Seconds each fuzz target runs under `make fuzz`.
Q_FUZZ_SECONDS ?= 120
GENERATOR := -G Ninja

.PHONY: all test check-includes tsan deps configure build bench fuzz demo clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQ_SANITIZE=ON -DQ_TESTS=ON -DQ_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: check-includes build
	@cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@$(MAKE) --no-print-directory tsan

# The layering of the sources (see the script for the allowed directions).
check-includes: deps
	@scripts/check-includes

# The threaded tests once more under ThreadSanitizer, in a small build of their own.
TSAN_TESTS := Thread.*:CriticalSection.*:Timer.*:Application.*
TSAN_COMPONENT_TESTS := Loading.*
tsan: deps
	@cmake -S . -B $(TSAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQ_TSAN=ON -DQ_TESTS=ON -DQ_WERROR=ON >/dev/null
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

# The demonstration program on its generated sample data: in a window when DISPLAY is set, otherwise a scripted
# tour whose pictures and exports land in $(BUILD_DIR)/demo-out/.
demo: configure
	@cmake --build $(BUILD_DIR) --target QCubeDemo demo_data demo_large_cube -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=0 $(BUILD_DIR)/bin/QCubeDemo

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(TSAN_DIR)
