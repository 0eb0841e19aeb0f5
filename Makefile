# The whole set-up lives behind these targets, so that a fresh machine needs nothing but `make test`.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
FUZZ_DIR  ?= build-fuzz
TSAN_DIR  ?= build-tsan
JOBS      ?= $(shell nproc)
GENERATOR := -G Ninja

.PHONY: all test tsan deps configure build bench fuzz demo clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQ_SANITIZE=ON -DQ_TESTS=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@$(MAKE) --no-print-directory tsan

# The threaded tests once more under ThreadSanitizer, in a small build of their own.
TSAN_TESTS := Thread.*:CriticalSection.*:Timer.*:Application.*
TSAN_COMPONENT_TESTS := Loading.*
tsan: deps
	@cmake -S . -B $(TSAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQ_TSAN=ON -DQ_TESTS=ON >/dev/null
	@cmake --build $(TSAN_DIR) --target test_vcl_classes test_components -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1 $(TSAN_DIR)/tests/test_vcl_classes --gtest_filter='$(TSAN_TESTS)' --gtest_brief=1
	@TSAN_OPTIONS=halt_on_error=1 $(TSAN_DIR)/tests/test_components --gtest_filter='$(TSAN_COMPONENT_TESTS)' --gtest_brief=1

bench: deps
	@cmake -S . -B $(BENCH_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQ_TESTS=OFF -DQ_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@cmake --build $(BENCH_DIR) --target run_bench

fuzz:
	@scripts/install-deps --fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQ_TESTS=OFF -DQ_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@cmake --build $(FUZZ_DIR) --target run_fuzz

demo:
	@echo "The demonstration program is not built yet; see README.md." >&2; exit 1

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(TSAN_DIR)
