# The two set-up commands: `make run` and `make test`.
JOBS ?= $(shell nproc)
RELEASE := build/release
ASAN := build/asan
BENCH := build/bench
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60

# The compiler cache, when installed, is set up in cmake/flags.cmake, so that every way of
# starting a build (this file, ninja, cmake --build) compiles alike.

.PHONY: run test deps build build-asan bench fuzz clean

deps:
	@scripts/install-deps

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The sanitizer build uses clang, which compiles the unoptimised, instrumented code in about
# two thirds of g++'s time; the release build uses g++, so every test runs under both compilers.
# Its content takes the release build's drawings and sounds when that build has made the same
# (content/build.py --reuse), and makes them itself otherwise.
$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DMOK_SANITIZE=ON -DMOK_POOLED_ALLOCATOR=OFF -DMOK_CONTENT_REUSE=$(CURDIR)/$(RELEASE)/content

# mok_bench chooses the allocator behind operator new itself, hence no pooled operator new here.
$(BENCH)/build.ninja:
	cmake -S . -B $(BENCH) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOK_BUILD_BENCH=ON -DMOK_BUILD_TESTS=OFF \
	  -DMOK_POOLED_ALLOCATOR=OFF

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

build-asan: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

# The programs a user runs: the program mok and the tools, without the test suites.
PROGRAMS := mok scriptrun mokdat moktable texconv mokmedia mokmap

# mok runs on the default content from build/release/run/ (scripts/run-mok): in its window when
# there is a display, else headless until the main menu's picture is saved. Only the programs
# and the content are built, never the test suites.
run: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS) --target $(PROGRAMS) content
	scripts/run-mok $(RELEASE)

# Each build's tests run with a fresh temporary folder and fail when they leave anything in it.
test: build build-asan
	scripts/run-ctest $(RELEASE) $(JOBS)
	scripts/run-ctest $(ASAN) $(JOBS)

# Every benchmark against its peer, outside `make test`. The interpreter is timed with the
# scriptrun of the release build (pooled operator new, as shipped).
bench: deps $(RELEASE)/build.ninja $(BENCH)/build.ninja
	cmake --build $(BENCH) -j $(JOBS) --target mok_bench
	ninja -C $(RELEASE) build.ninja >/dev/null
	if ninja -C $(RELEASE) -t query scriptrun >/dev/null 2>&1; then cmake --build $(RELEASE) -j $(JOBS) --target scriptrun; fi
	cmake --build $(RELEASE) -j $(JOBS) --target moktable texconv mokmap mokdat
	python3 bench/run.py --bench $(BENCH)/bench/mok_bench --scriptrun $(RELEASE)/tools/scriptrun

# Every fuzz target for FUZZ_SECONDS (clang, libFuzzer, ASan and UBSan); a fault stops it with
# the reproducer saved under $(FUZZ)/fuzz-artifacts/.
$(FUZZ)/build.ninja:
	cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DMOK_FUZZ=ON -DMOK_SANITIZE=ON -DMOK_POOLED_ALLOCATOR=OFF -DMOK_BUILD_TESTS=OFF

fuzz:
	@scripts/install-deps
	@$(MAKE) --no-print-directory $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS) --target fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/run-fuzzers $(FUZZ)

clean:
	rm -rf build
