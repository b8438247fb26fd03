# Thin wrapper over the CMake presets: `make` builds, `make run` plays, `make test` tests, `make bench` measures.
PRESET ?= default
# Each preset builds in its own folder, so a preset's flags always apply to everything it builds.
BUILD := $(if $(filter default,$(PRESET)),build,build-$(PRESET))

FUZZ_SECONDS ?= 60

.PHONY: all deps configure run test test-asan bench fuzz soak clean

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

# Every fuzz target for FUZZ_SECONDS each (clang's libFuzzer under ASan and UBSan).
fuzz: deps
	@test -f build-fuzz/build.ninja || cmake --preset fuzz
	cmake --build --preset fuzz --target fuzz_targets skaldo_program
	scripts/fuzz $(FUZZ_SECONDS)

# 100 laps of the show on the null backend: memory stays flat and every lap looks the same.
soak: all
	./$(BUILD)/skaldo_soak 100

clean:
	rm -rf build build-ci build-asan build-bench build-fuzz
