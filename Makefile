# Quick start: `make run` and `make test` do all set-up themselves.
PRESET ?= linux
BUILD_DIR := build/$(PRESET)

.PHONY: all deps configure build test run demo asan package format clean windows windows-test

all: build

deps:
	@tools/install-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)
ifeq ($(PRESET),linux)
	$(MAKE) windows-test
endif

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

# The Debian package, in build/package (see packaging/README.md).
package: deps
	tools/build-package.sh

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
