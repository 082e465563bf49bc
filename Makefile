# The two set-up commands: `make run` and `make test`. Both install what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
# Warnings are errors in CI (which sets CI=true), so a warning never gets merged.
WERROR     := $(if $(filter true,$(CI)),ON,OFF)

.PHONY: deps build run test check-format test-asan test-tsan bench fuzz fuzz-run clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DPICTAVO_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-main $(BUILD)

# The formatting check, the whole suite, then once more under AddressSanitizer and UBSan
# (fuzz corpora and crashers included).
test: build check-format
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan

check-format: deps
	scripts/check-format

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPICTAVO_SANITIZE=ON \
	      -DPICTAVO_WERROR=$(WERROR) -DPICTAVO_BUILD_APP=OFF -DPICTAVO_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPICTAVO_TSAN=ON \
	      -DPICTAVO_WERROR=$(WERROR) -DPICTAVO_BUILD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L app

bench: build
	scripts/run-bench $(BUILD)

FUZZ_CONFIGURE := CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DPICTAVO_FUZZ=ON \
	      -DPICTAVO_BUILD_APP=OFF -DPICTAVO_BUILD_BENCH=OFF -DPICTAVO_BUILD_TESTS=ON

fuzz: deps
	$(FUZZ_CONFIGURE)
	cmake --build build-fuzz -j $(JOBS)

# Every fuzz target in turn for MINUTES minutes; what is new goes into fuzz/corpus/, crashes
# into tests/data/crashers/ (see README).
MINUTES ?= 1
fuzz-run: deps
	$(FUZZ_CONFIGURE)
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	scripts/fuzz-run $(MINUTES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-fuzz
