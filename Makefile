# Two commands on a fresh Debian machine: `make run` and `make test`.

SHELL := /bin/bash
ROOT := $(CURDIR)
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/asan
TEST_RELEASE_DIR := build/release-tests
FUZZ_DIR := build/fuzz
FUZZ_CHECK_DIR := build/fuzz-check
SAMPLE_DIR := build/sample
FUZZ_SECONDS ?= 60


.PHONY: deps run launcher router test test-release bench fuzz fuzz-check release asan sample clean

deps:
	@scripts/install-deps

# Configured once (and again after `make bench`, which switches the
# benchmarks on); later the build itself reruns CMake when a CMakeLists.txt changed.
release: deps
	@if [ ! -f $(RELEASE_DIR)/build.ninja ] || ! grep -qx 'QV_BENCH:BOOL=OFF' $(RELEASE_DIR)/CMakeCache.txt; then \
	  cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null; \
	fi
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

# The sample is written when its folder is missing or its tool was rebuilt,
# and left alone otherwise: the key bindings Options keeps in its start
# scene and the saves stay from one run to the next.
SAMPLE_STAMP := $(SAMPLE_DIR)/.written
sample: release
	@if [ ! -f $(SAMPLE_STAMP) ] || [ $(RELEASE_DIR)/bin/qv_make_sample -nt $(SAMPLE_STAMP) ]; then \
	  $(RELEASE_DIR)/bin/qv_make_sample $(SAMPLE_DIR) && touch $(SAMPLE_STAMP); \
	fi

# Starts the game on the project's own sample data. Without a display it
# runs headless on the offscreen driver (stop it with Ctrl-C).
run: sample
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: running headless (SDL_VIDEODRIVER=offscreen); Ctrl-C ends it."; \
	  export SDL_VIDEODRIVER=offscreen; \
	fi; \
	cd $(SAMPLE_DIR) && $(ROOT)/$(RELEASE_DIR)/bin/game -win=1 -w=1024 -h=768

# Starts the launcher on the sample data: its menu in build/sample/shellmedia,
# its settings store in build/sample/config (not the user's); Play starts the game.
# The launcher's files and key written into the sample, and the offscreen
# driver chosen without a display: the shell lines the launcher and the
# router begin with.
SAMPLE_INSTALL = export XDG_CONFIG_HOME=$(ROOT)/$(SAMPLE_DIR)/config; \
	$(RELEASE_DIR)/bin/qv_make_launcher $(SAMPLE_DIR) --game=$(ROOT)/$(RELEASE_DIR)/bin/game || exit 1; \
	if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: running headless (SDL_VIDEODRIVER=offscreen); Ctrl-C ends it."; \
	  export SDL_VIDEODRIVER=offscreen; \
	fi

launcher: sample
	@$(SAMPLE_INSTALL); \
	cd $(SAMPLE_DIR) && $(ROOT)/$(RELEASE_DIR)/bin/Ambrel

# Starts the router on the sample as an installation has it: the product's
# key (in build/sample/config) names build/sample, which holds the game as
# `game` beside the router's qvroute.ini. The game the router starts keeps
# the pipe to `cat` open until it ends, so make waits for it as `make run`
# does, and Ctrl-C reaches it.
router: sample
	@$(SAMPLE_INSTALL); \
	set -o pipefail; cd $(SAMPLE_DIR) && $(ROOT)/$(RELEASE_DIR)/bin/QVRoute | cat

# The sanitized build compiles with clang, in about half the time gcc takes
# over instrumented code; a folder an earlier gcc build left is begun anew.
asan: deps
	@if [ -f $(TEST_DIR)/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:FILEPATH=.*clang++$$' $(TEST_DIR)/CMakeCache.txt; then \
	  rm -rf $(TEST_DIR); \
	fi
	@CC=clang CXX=clang++ cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BENCH=OFF >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)

test: asan
	@cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

# The same suite on an optimised build without sanitizers, whose timing and
# memory layout differ from the sanitized one's.
test-release: deps
	@cmake -S . -B $(TEST_RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=ON -DQV_BENCH=OFF >/dev/null
	@cmake --build $(TEST_RELEASE_DIR) -j $(JOBS)
	@cd $(TEST_RELEASE_DIR) && ctest --output-on-failure -j $(JOBS)

bench: release
	@cmake -S . -B $(RELEASE_DIR) -DQV_BENCH=ON >/dev/null && cmake --build $(RELEASE_DIR) -j $(JOBS)
	@set -e; for b in $(RELEASE_DIR)/bin/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

# A target's own libFuzzer options, when it needs them, are the words of
# fuzz/corpus/<target>.options (the level target's limits of time and memory).
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@set -e; for f in $(FUZZ_DIR)/bin/fuzz_*; do [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); corpus=$(FUZZ_DIR)/corpus/$$name; mkdir -p $$corpus; \
	  seeds=fuzz/corpus/$$name; [ -d $$seeds ] || seeds=; \
	  options=; if [ -f fuzz/corpus/$$name.options ]; then options=$$(cat fuzz/corpus/$$name.options); fi; \
	  echo "== $$name ($(FUZZ_SECONDS) s) $$options"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$options $$corpus $$seeds; done

# Every source of the fuzz configuration compiled by clang for its errors
# and warnings alone, without objects or links: what CI runs before the
# tests, so that code clang refuses is seen before `make fuzz` meets it.
fuzz-check: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_CHECK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_BENCH=OFF -DQV_CHECK_ONLY=ON >/dev/null
	@cd $(FUZZ_CHECK_DIR) && ninja -j $(JOBS) $$(ninja -t targets all | sed -n 's/\.o: .*/.o/p')

clean:
	rm -rf build
