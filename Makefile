# Thin front door over CMake. Every target installs missing Debian packages
# first, so each works on a fresh machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
SDK9_BUILD ?= build-sdk9
RED_LAYOUT_BUILD ?= build-red-layout
RED_LAYOUT_SHAPES ?= 8.4 9
FUZZ_SECONDS ?= 60

# Sanitizer runs stop at the first report; leaks count as reports. The leak
# check does not intercept __tls_get_addr: with GCC 12's runtime the
# interceptor recorded, for zanread on two cores, a dynamic TLS range that
# was no range at all, and the check at exit crashed scanning it ("Tracer
# caught signal 11"). The blocks are still found: they are heap blocks,
# reached from each thread's descriptor.
ASAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/reliability/asan/lsan.supp:print_suppressions=0
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/reliability/tsan/tsan.supp
# What the concurrency tests need under ThreadSanitizer, and no more.
TSAN_TARGETS = roz_e3r reliability_concurrency_tests plugin_reader_tests sdk_decode_tests \
	plugin_recording_tests
# The plug-in, zanread and the tests labelled "api-shapes", against the
# stand-in SDK in the API shape of RED's SDK 8.6 and later.
SDK9_TARGETS = roz_e3r zanread plugin_reader_tests plugin_settings_tests zanread_end_to_end_tests \
	sdk_develop_tests sdk_decode_tests sdk_core_tests sdk_recording_tests plugin_recording_tests

.PHONY: all deps configure build test demo bench fuzz test-asan test-tsan test-memcheck test-sdk9 test-red-layout test-interop test-farm format clean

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
	JOBS=$(JOBS) ./scripts/bench $(BENCH_BUILD) build/bench/summary.json

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	./scripts/deps fuzz
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROZ_SANITIZE=address,undefined $(CMAKE_FLAGS)
	$(ASAN_ENV) cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(ASAN_ENV) ctest --output-on-failure -j $(JOBS)

# The module's lifecycle under valgrind's memcheck (ctest label "memcheck"),
# in the normal build: valgrind and the sanitizers do not mix.
test-memcheck: deps
	./scripts/deps tools
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target reliability_module_tests
	cd $(BUILD) && ctest --output-on-failure -L memcheck --no-tests=error

# The concurrency tests (ctest label "concurrency") under ThreadSanitizer.
test-tsan: deps
	./scripts/deps fuzz
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROZ_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS) roz_tsan_serial_tbb
	cd $(TSAN_BUILD) && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -L concurrency --no-tests=error

# The same sources against the stand-in SDK without the names RED removed
# after 8.4 (ROZ_STANDIN_SDK_API=9): the plug-in, zanread, and the reader,
# settings and zanread tests, which pass unchanged in both shapes.
test-sdk9: deps
	cmake -S . -B $(SDK9_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROZ_STANDIN_SDK_API=9 $(CMAKE_FLAGS)
	cmake --build $(SDK9_BUILD) -j $(JOBS) --target $(SDK9_TARGETS)
	cd $(SDK9_BUILD) && ctest --output-on-failure -j $(JOBS) -L api-shapes --no-tests=error

# The tree configured with R3DSDK_ROOT, as a user with RED's SDK builds it,
# against the stand-in's header and API library laid out as an installed
# SDK in each API shape of RED_LAYOUT_SHAPES, with no decoder at hand
# (scripts/red-layout).
test-red-layout: deps
	./scripts/red-layout $(RED_LAYOUT_BUILD) $(JOBS) $(RED_LAYOUT_SHAPES)

# Every image file zanread writes, in every pixel type each format takes,
# read back by OpenImageIO's tools: a reader we did not write; its colour
# against OpenColorIO's own processor and its movies against ffprobe and
# ffmpeg; the stand-in SDK's display curves and primaries against
# OpenColorIO's built-in display transforms. Only this target installs them; the suite of make test does not
# need them.
test-interop: deps
	./scripts/deps interop
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target zanread_interop_tests imaging_interop_tests
	$(BUILD)/bin/imaging_interop_tests
	$(BUILD)/bin/zanread_interop_tests

# The render-farm recipes of docs/zanread.md: the Kubernetes manifest checked
# without a cluster, and the Slurm array script run on a one-node Slurm
# cluster that scripts/test-farm starts as root and stops again. Only this
# target installs Slurm and munge.
FARM_TARGETS = zanread r3dclip roz_e3r r3ddecoder_module
test-farm: deps
	./scripts/deps farm
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target $(FARM_TARGETS)
	./scripts/test-farm $(BUILD)

# Every fuzzer for FUZZ_SECONDS from its seed corpus (fuzz/run). clang links
# its sanitizer runtime into programs only, so the modules share it as a
# shared library.
fuzz: deps
	./scripts/deps fuzz
	rt=$$(clang --print-runtime-dir) && \
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DROZ_FUZZ=ON -DROZ_SANITIZE=address,undefined,fuzzer-no-link \
	  "-DCMAKE_EXE_LINKER_FLAGS=-shared-libsan -Wl,-rpath,$$rt" \
	  "-DCMAKE_SHARED_LINKER_FLAGS=-shared-libsan -Wl,-rpath,$$rt" \
	  "-DCMAKE_MODULE_LINKER_FLAGS=-shared-libsan -Wl,-rpath,$$rt" $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	./fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The main job: a sample clip, then the command-line host on it. Only what
# the demo runs is built: the clip writer, zanread, the plug-in and the
# stand-in's decoder.
DEMO_TARGETS = r3dclip zanread roz_e3r r3ddecoder_module
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	./scripts/demo $(BUILD)

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf $(BUILD) build-*
