# Thin wrapper over the CMake presets: `make` builds, `make run` plays, `make test` tests, `make bench` measures.
PRESET ?= default
# Each preset builds in its own folder, so a preset's flags always apply to everything it builds.
BUILD := $(if $(filter default,$(PRESET)),build,build-$(PRESET))

FUZZ_SECONDS ?= 60
# FUZZ_CPU=1 counts FUZZ_SECONDS as the fuzzer's own CPU time; FUZZ_TARGETS picks some targets.
FUZZ_CPU ?=
FUZZ_TARGETS ?=
WEB_PORT ?= 8000

.PHONY: all deps configure run test test-asan test-web web serve-web bench frame-cost fuzz soak clean

all: configure
	cmake --build --preset $(PRESET)

deps:
	@scripts/install-deps

configure: deps
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)

run: all
	./$(BUILD)/skaldo

test: all
	ctest --preset $(PRESET) -j2
	$(MAKE) test-asan
	$(MAKE) test-web

test-asan: deps
	@test -f build-asan/build.ninja || cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan -j2

# The browser build in build-web/: the page, its script and module, and the archive that this
# preset's native build bakes (the baker is a build tool: it runs here, never in the browser).
web:
	@scripts/install-deps web
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) --target skaldo_program
	@test -f build-web/build.ninja || cmake --preset web -DSKALDO_NATIVE_DIR=$(CURDIR)/$(BUILD)
	cmake --build --preset web

serve-web: web
	@echo "The show: http://127.0.0.1:$(WEB_PORT)/"
	cd build-web && python3 -m http.server $(WEB_PORT) --bind 127.0.0.1

# The browser build in headless Chromium against the native program, when both are installed
# (scripts/install-deps web); npm fetches the test's driver on the first run.
test-web:
	@if command -v emcc > /dev/null && test -x /usr/bin/chromium && command -v npm > /dev/null; then \
	  $(MAKE) web && cd tests/web && { test -d node_modules || npm ci --no-audit --no-fund; } && \
	  node web_test.js ../../build-web ../../$(BUILD)/skaldo; \
	else \
	  echo "Browser test skipped: emscripten or Chromium is not installed (scripts/install-deps web)"; \
	fi

bench: all
	@test -f build-bench/build.ninja || cmake --preset bench
	cmake --build --preset bench
	@set -e; for b in build-bench/*_bench; do "$$b"; done
	@mkdir -p $(BUILD)/measure && cd $(BUILD)/measure && ../skaldo /prof /bench > /dev/null && cat PROF.TXT BENCH.TXT

# Instructions per frame of the benchmark windows, counted by callgrind (scripts/frame-cost).
frame-cost: all
	scripts/frame-cost $(BUILD)

# Every fuzz target (or FUZZ_TARGETS) for FUZZ_SECONDS each (clang's libFuzzer under ASan and UBSan).
fuzz: deps
	@test -f build-fuzz/build.ninja || cmake --preset fuzz
	cmake --build --preset fuzz --target fuzz_targets skaldo_program
	scripts/fuzz $(if $(FUZZ_CPU),--cpu) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# 100 laps of the show on the null backend: memory stays flat and every lap looks the same.
soak: all
	./$(BUILD)/skaldo_soak 100

clean:
	rm -rf build build-ci build-asan build-bench build-fuzz build-web
