# Thin wrapper over the CMake presets: `make` builds, `make run` plays, `make test` tests, `make bench` measures.
PRESET ?= default
# Each preset builds in its own folder, so a preset's flags always apply to everything it builds.
BUILD := $(if $(filter default,$(PRESET)),build,build-$(PRESET))

.PHONY: all deps configure run test test-asan bench clean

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

test-asan: deps
	@test -f build-asan/build.ninja || cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan -j2

bench: all
	@test -f build-bench/build.ninja || cmake --preset bench
	cmake --build --preset bench
	@set -e; for b in build-bench/*_bench; do "$$b"; done
	@mkdir -p $(BUILD)/measure && cd $(BUILD)/measure && ../skaldo /prof /bench > /dev/null && cat PROF.TXT BENCH.TXT

clean:
	rm -rf build build-ci build-asan build-bench
