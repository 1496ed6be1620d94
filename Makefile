# Thin front door over CMake. Every target installs missing Debian packages
# first, so each works on a fresh machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench fuzz test-asan test-tsan format clean

all: build

deps:
	./scripts/deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Benchmarks on a Release build of their own (build-bench); the table is
# printed and written to build/bench/summary.json (docs/performance.md).
BENCH_BUILD ?= build-bench
bench: deps
	./scripts/bench $(BENCH_BUILD) build/bench/summary.json

# The main job: a sample clip, then the command-line host on it.
demo: build
	./scripts/demo $(BUILD)

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf $(BUILD) build-*
