# Quick start: `make run` and `make test` do all set-up themselves.
PRESET ?= linux
BUILD_DIR := build/$(PRESET)

.PHONY: all deps configure build test run demo asan package format clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

run: build
	$(BUILD_DIR)/veskaro-desktop

demo: build
	tests/e2e/demo.sh $(BUILD_DIR)/veskaro-desktop

asan:
	$(MAKE) test PRESET=linux-asan

# The Debian package, in build/package (see packaging/README.md).
package: deps
	tools/build-package.sh

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
