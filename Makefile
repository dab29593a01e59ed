# Front door: `make run` and `make test` set up a fresh Debian 13 or 12 machine
# themselves, then build and run.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
BENCH_DIR ?= build-bench
WINDOWS_DIR ?= build-windows
# Left in the Windows tree, with the reason, where its tests cannot run.
WINE_SKIPPED := wine-skipped
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

SHELL := /bin/bash

.PHONY: all deps deps-run deps-bench deps-windows deps-test-windows configure build run test test-linux \
	test-windows test-sanitize bench windows windows-tests package screenshot clean

all: build

deps:
	@bash scripts/install-deps.sh test

deps-run:
	@bash scripts/install-deps.sh run

deps-bench:
	@bash scripts/install-deps.sh bench

deps-windows:
	@bash scripts/install-deps.sh windows

deps-test-windows:
	@bash scripts/install-deps.sh test-windows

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

# Runs ctest in each build tree of $(1), after checking that no two of its
# tests share a name (ctest keys fixtures and labels on the name), then
# prints the figures that the
# long and randomised tests print as "figure: ..." lines, and one summary
# line over all the trees, in ctest's words.
define run_ctest
	@set -o pipefail; status=0; \
	for dir in $(1); do \
	  skipped=$$(cat $$dir/$(WINE_SKIPPED) $$(dirname $$dir)/$(WINE_SKIPPED) 2>/dev/null | head -n 1); \
	  if [ -n "$$skipped" ]; then echo "Skipped $$dir: $$skipped"; rm -f $$dir/ctest.log; continue; fi; \
	  cmake -DDIR=$$dir -P tests/CheckUniqueTestNames.cmake || status=1; \
	  ctest --test-dir $$dir --output-on-failure -j $(JOBS) | tee $$dir/ctest.log || status=$$?; \
	done; \
	echo; echo "Figures:"; \
	for dir in $(1); do grep -h '^figure:' $$dir/Testing/Temporary/LastTest.log 2>/dev/null; done \
	  | sed 's/^figure: /  /' | sort -u || true; \
	echo; cat $(addsuffix /ctest.log,$(1)) 2>/dev/null | awk '/tests passed, [0-9]+ tests? failed out of/ \
	  { failed += $$4; total += $$NF } \
	  END { if (total) printf "%d%% tests passed, %d tests failed out of %d\n", \
	    int(100 * (total - failed) / total), failed, total }'; \
	exit $$status
endef

# Everything: the Linux suite and the Windows one.
test: build windows-tests
	$(call run_ctest,$(BUILD_DIR) $(WINDOWS_DIR) $(WINDOWS_DIR)/e2e)

test-linux: build
	$(call run_ctest,$(BUILD_DIR))

# tarvolin.scr, cross-built for Windows: $(WINDOWS_DIR)/tarvolin.scr.
windows: deps-windows
	cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(WINDOWS_DIR) -j $(JOBS) --target tarvolin_scr

# The .scr with its tests: the backend's and the core's unit tests, which
# ctest runs under Wine, and the e2e tests of the .scr under Wine on Xvfb,
# a Linux program of its own beside the cross build. Where the release has
# no Wine, only the .scr is built, and the file $(WINE_SKIPPED) in the
# tree says why its tests are skipped.
windows-tests: deps-test-windows
	@rm -f $(WINDOWS_DIR)/$(WINE_SKIPPED)
	@if reason=$$(bash scripts/install-deps.sh --without-wine); then \
	  echo "Windows tests skipped: $$reason"; \
	  cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF && \
	  cmake --build $(WINDOWS_DIR) -j $(JOBS) --target tarvolin_scr && \
	  echo "$$reason" >$(WINDOWS_DIR)/$(WINE_SKIPPED); \
	else \
	  cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON && \
	  cmake --build $(WINDOWS_DIR) -j $(JOBS) && \
	  cmake -S tests/e2e/wine -B $(WINDOWS_DIR)/e2e -DTARVOLIN_SCR=$(CURDIR)/$(WINDOWS_DIR)/tarvolin.scr && \
	  cmake --build $(WINDOWS_DIR)/e2e -j $(JOBS); \
	fi

test-windows: windows-tests
	$(call run_ctest,$(WINDOWS_DIR) $(WINDOWS_DIR)/e2e)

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

# docs/screenshot.png, the README's picture, made by the program itself on a
# private Xvfb (scripts/screenshot.sh; it needs imagemagick besides). A tree
# that is configured already keeps its tests; otherwise it is made as for
# `make run`.
screenshot: deps-run
	@[ -f $(BUILD_DIR)/CMakeCache.txt ] || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tarvolin
	bash scripts/screenshot.sh $(BUILD_DIR)/src/tarvolin docs/screenshot.png

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(BENCH_DIR) $(WINDOWS_DIR)
