# Front door: `make run` and `make test` set up a fresh Debian 12 machine
# themselves, then build and run.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
BENCH_DIR ?= build-bench
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

SHELL := /bin/bash

.PHONY: all deps deps-run deps-bench configure build run test test-sanitize bench package clean

all: build

deps:
	@bash scripts/install-deps.sh test

deps-run:
	@bash scripts/install-deps.sh run

deps-bench:
	@bash scripts/install-deps.sh bench

# Tests are configured in whenever the whole tree is built; `make run`
# configures the same folder without them, so it needs only the program's
# own packages, and a later `make test` turns them back on.
configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps-run
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tarvolin
	$(BUILD_DIR)/src/tarvolin /s

# The long and randomised tests print their figures as "figure: ..." lines;
# they are gathered here, before ctest's summary line is shown again.
test: build
	@set -o pipefail; status=0; \
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) | tee $(BUILD_DIR)/ctest.log || status=$$?; \
	echo; echo "Figures:"; \
	grep -h '^figure:' $(BUILD_DIR)/Testing/Temporary/LastTest.log | sed 's/^figure: /  /' | sort -u || true; \
	echo; grep -E '^[0-9]+% tests passed' $(BUILD_DIR)/ctest.log || true; \
	exit $$status

# The unit tests again, under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DTARVOLIN_SANITIZE=ON -DTARVOLIN_E2E=OFF
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS) -L unit

bench: deps-bench
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	cmake --build $(BENCH_DIR) --target run_benchmarks

package: build
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(BENCH_DIR)
