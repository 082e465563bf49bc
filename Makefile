# The two set-up commands: `make run` and `make test`. Both install what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
WEB_BUILD  ?= build-web
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
# Warnings are errors in CI (which sets CI=true), so a warning never gets merged.
WERROR     := $(if $(filter true,$(CI)),ON,OFF)

.PHONY: deps build run test check-format test-asan test-tsan test-web web web-serve bench fuzz fuzz-run package dist clean

# NO_DEPS=1 skips it, on systems whose package names differ (see README).
deps:
	$(if $(NO_DEPS),@true,scripts/install-deps)

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DPICTAVO_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-main $(BUILD)

# The formatting check, the whole suite, the web page in headless Chromium, then once more
# under AddressSanitizer and UBSan (fuzz corpora and crashers included), and the tests of
# threads under ThreadSanitizer.
test: build check-format
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-web
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-tsan

# The static site in $(WEB_BUILD)/site: the core in WebAssembly and the page; and
# $(WEB_BUILD)/pictavo.html, all of it in one file that works opened from the disk. The image
# libraries are built from Debian's sources once, into $(WEB_BUILD)/libs.
web: deps
	PICTAVO_WERROR=$(WERROR) scripts/build-web $(WEB_BUILD) $(JOBS)

web-serve: web
	node web/serve.mjs $(WEB_BUILD)/site

# The page driven in Debian's Chromium, its databases and previews compared with pictavo-cli's.
test-web: build web
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	cd tests/web && PICTAVO_CLI=$(abspath $(BUILD))/cli/pictavo-cli \
	  PICTAVO_SITE=$(abspath $(WEB_BUILD))/site node --test

check-format: deps
	scripts/check-format

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPICTAVO_SANITIZE=ON \
	      -DPICTAVO_WERROR=$(WERROR) -DPICTAVO_BUILD_APP=OFF -DPICTAVO_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The window's tests, the picture session's (its job loads and prepares on two threads) and
# the test of the core's threads (see tests/CMakeLists.txt).
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPICTAVO_TSAN=ON \
	      -DPICTAVO_WERROR=$(WERROR) -DPICTAVO_BUILD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L '^(app|imaging-threads|session)$$'

# pictavo_<version>_amd64.deb in $(BUILD)/.
package: build
	cmake --build $(BUILD) --target package

# The release files in $(BUILD)/dist: pictavo.html, the site as a zip, the .deb, SHA256SUMS.
dist: package web
	scripts/make-dist $(BUILD) $(WEB_BUILD)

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
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WEB_BUILD) build-fuzz
