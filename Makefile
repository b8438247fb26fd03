# Thin wrapper over the CMake presets: `make` builds, `make run` plays, `make test` tests, `make bench` measures.
PRESET ?= default
# Each preset builds in its own folder, so a preset's flags always apply to everything it builds.
BUILD := $(if $(filter default,$(PRESET)),build,build-$(PRESET))

# Ninja alone runs two jobs more than there are cores; every build here runs one a core.
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(shell nproc)

FUZZ_SECONDS ?= 60
# FUZZ_CPU=1 counts FUZZ_SECONDS as the fuzzer's own CPU time; FUZZ_TARGETS picks some targets.
FUZZ_CPU ?=
FUZZ_TARGETS ?=
WEB_PORT ?= 8000
# make install: where (PREFIX), into which staging root (DESTDIR), and the show's folder under the
# prefix (GAMESDIR; the Debian package puts it in games).
PREFIX ?= /usr/local
DESTDIR ?=
GAMESDIR ?= bin

.PHONY: all deps configure run test test-asan test-tsan test-web web serve-web windows test-windows dist test-release install deb test-package bench bench-web frame-cost fuzz soak clean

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
	$(MAKE) test-windows
	$(MAKE) test-release
	$(MAKE) test-package

test-asan: deps
	@test -f build-asan/build.ninja || cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan -j2

# The suites and a short play under ThreadSanitizer: the effects' tables are built on helper
# threads behind the titles while the sound streams from the same archive.
test-tsan: deps
	@test -f build-tsan/build.ninja || cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan -j2
	@mkdir -p build-tsan/play && cd build-tsan/play && \
	  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TSAN_OPTIONS=halt_on_error=1 ../skaldo /from 19 /runfor 12 > /dev/null && \
	  TSAN_OPTIONS=halt_on_error=1 ../skaldo /shot 62 > /dev/null && echo "Played and shot under ThreadSanitizer: no race"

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

# The Windows program, build-windows/skaldo.exe: cross-compiled with mingw-w64, its archive and icon
# baked by this preset's native build (the baker is a build tool: it runs here).
windows:
	@scripts/install-deps windows
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) --target skaldo_program skaldo_icon
	@grep -qx 'SKALDO_NATIVE_DIR:PATH=$(CURDIR)/$(BUILD)' build-windows/CMakeCache.txt 2> /dev/null || \
	  cmake --preset windows -DSKALDO_NATIVE_DIR=$(CURDIR)/$(BUILD)
	cmake --build --preset windows

# The Windows program under Wine against the native program, when both are installed
# (scripts/install-deps windows).
test-windows:
	@if command -v x86_64-w64-mingw32-g++-posix > /dev/null && command -v wine > /dev/null && \
	    command -v xvfb-run > /dev/null && test -f /usr/share/emscripten/system/lib/libc/musl/src/math/sin.c; then \
	  $(MAKE) windows && tests/windows/wine_test.py build-windows $(BUILD)/skaldo; \
	else \
	  echo "Windows test skipped: mingw-w64, Wine or Emscripten is not installed (scripts/install-deps windows)"; \
	fi

# The release: dist/skaldorine-invitation-VERSION.zip with the Windows program, the Linux program
# (libstdc++ and libgcc linked in), the web folder, a screenshot and the texts about them; the same
# commit gives the same bytes.
dist: all web windows
	@scripts/install-deps dist
	cmake --build --preset $(PRESET) --target skaldo_release
	scripts/make-dist $(BUILD) build-web build-windows dist

# The release zip unpacked into an empty folder and played from there on every platform, when the
# web and Windows tools are installed (scripts/install-deps web windows, as CI does).
test-release:
	@if command -v emcc > /dev/null && test -x /usr/bin/chromium && command -v npm > /dev/null && \
	    command -v x86_64-w64-mingw32-g++-posix > /dev/null && command -v wine > /dev/null && \
	    command -v xvfb-run > /dev/null; then \
	  scripts/install-deps dist && $(MAKE) web windows && \
	  cmake --build --preset $(PRESET) --target skaldo_release && \
	  ( cd tests/web && { test -d node_modules || npm ci --no-audit --no-fund; } ) && \
	  tests/release/release_test.py $(BUILD) build-web build-windows; \
	else \
	  echo "Release test skipped: the web or Windows tools are not installed (scripts/install-deps web windows)"; \
	fi

# The program (its archive appended), skaldo-export, the desktop entry, the icons, the metainfo and
# the man pages under PREFIX; the build is configured for that prefix first (the desktop entry
# names the program by its full path).
install: configure
	@grep -qx 'CMAKE_INSTALL_PREFIX:PATH=$(PREFIX)' $(BUILD)/CMakeCache.txt && \
	  grep -qx 'SKALDO_GAMESDIR:STRING=$(GAMESDIR)' $(BUILD)/CMakeCache.txt || \
	  cmake --preset $(PRESET) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DSKALDO_GAMESDIR=$(GAMESDIR) > /dev/null
	cmake --build --preset $(PRESET) --target skaldo_install_files
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# The Debian package, dist/skaldorine-invitation_VERSION_ARCH.deb: make install in Debian's layout
# for games into a staging root, then packaging/make-deb.
deb:
	@scripts/install-deps deb
	rm -rf $(BUILD)/deb/root
	$(MAKE) install PREFIX=/usr GAMESDIR=games DESTDIR=$(CURDIR)/$(BUILD)/deb/root
	packaging/make-deb $(BUILD) $(BUILD)/deb/root dist

# The package installed with apt, played from PATH, read with man and removed without a trace:
# only as root with the packaging tools in (scripts/install-deps deb; CI), since it installs.
test-package:
	@if [ "$$(id -u)" -eq 0 ] && command -v dpkg-shlibdeps > /dev/null && command -v lintian > /dev/null && \
	    command -v desktop-file-validate > /dev/null && command -v appstreamcli > /dev/null && \
	    command -v man > /dev/null && command -v python3 > /dev/null; then \
	  $(MAKE) deb && tests/package/package_test.py dist $(BUILD); \
	else \
	  echo "Package test skipped: it needs root and the packaging tools (scripts/install-deps deb)"; \
	fi

bench: all
	@test -f build-bench/build.ninja || cmake --preset bench
	cmake --build --preset bench
	@set -e; for b in build-bench/*_bench; do "$$b"; done
	@mkdir -p $(BUILD)/measure && cd $(BUILD)/measure && ../skaldo /prof /bench > /dev/null && cat PROF.TXT BENCH.TXT

# The browser build's frame rates beside the native program's, window by window, measured back to
# back (BENCH_ROUNDS rounds, the best of each side) in headless Chromium. On a busy machine,
# SKALDO_BENCH_REALTIME=1 (root) measures both above the load.
BENCH_ROUNDS ?= 2
bench-web: web
	cd tests/web && { test -d node_modules || npm ci --no-audit --no-fund; } && \
	  node bench_ratio.js ../../build-web ../../$(BUILD)/skaldo $(BENCH_ROUNDS)

# Instructions per frame of the benchmark windows, counted by callgrind (scripts/frame-cost).
frame-cost: all
	scripts/frame-cost $(BUILD)

# Every fuzz target (or FUZZ_TARGETS) for FUZZ_SECONDS each (clang's libFuzzer under ASan and UBSan).
fuzz: deps
	@test -f build-fuzz/build.ninja || cmake --preset fuzz
	cmake --build --preset fuzz --target skaldo_fuzz skaldo_program
	scripts/fuzz $(if $(FUZZ_CPU),--cpu) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# 100 laps of the show on the null backend: memory stays flat and every lap looks the same.
soak: all
	./$(BUILD)/skaldo_soak 100

clean:
	rm -rf build build-ci build-asan build-tsan build-trace build-bench build-fuzz build-web build-windows dist
