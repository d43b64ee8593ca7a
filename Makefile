# Quick start: `make run` and `make test` do all set-up themselves.
PRESET ?= linux
BUILD_DIR := build/$(PRESET)

.PHONY: all deps configure build test check bench run demo asan package package-windows format clean windows windows-test

all: build

deps:
	@tools/install-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

# Every test: the build, the benchmarks (each runs once, briefly), then the Windows program's
# tests under Wine.
test: build
ifeq ($(PRESET),linux)
	cmake --build --preset $(PRESET) --target benchmarks
endif
	ctest --preset $(PRESET)
ifeq ($(PRESET),linux)
	$(MAKE) windows-test
endif

# The quick loop: the build and every test that needs no display, sandbox, root or Wine (unit,
# conformance, differential, the built program's fatal paths, the bridge script in headless
# Chromium).
check: build
	ctest --preset check

# The benchmark programs, each run once briefly; bench/README.md says how to measure.
bench: build
	cmake --build --preset $(PRESET) --target benchmarks
	ctest --preset $(PRESET) -L bench

run: build
	$(BUILD_DIR)/veskaro-desktop

demo: build
	tests/e2e/demo.sh $(BUILD_DIR)/veskaro-desktop

asan:
	$(MAKE) test PRESET=linux-asan

# The Windows program, cross-built with mingw-w64 (build/windows/veskaro-desktop.exe), and its
# tests under Wine.
windows: deps
	cmake --preset windows
	cmake --build --preset windows

windows-test: windows
	ctest --preset windows

# The Windows installer, build/windows/Veskaro-<version>-setup.exe (packaging/windows/README.md).
package-windows: deps
	cmake --preset windows
	cmake --build --preset windows --target package-windows

# The Debian package, in build/package (see packaging/README.md).
package: deps
	tools/build-package.sh

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
