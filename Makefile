# The two set-up commands: `make run` and `make test`.
JOBS ?= $(shell nproc)
RELEASE := build/release
ASAN := build/asan

.PHONY: run test deps build build-asan bench clean

deps:
	@scripts/install-deps

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOK_SANITIZE=ON -DMOK_POOLED_ALLOCATOR=OFF

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

build-asan: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

run: build
	@echo "There is no program to run yet: the libraries and their tests are built (make test runs them)."

test: build build-asan
	ctest --test-dir $(RELEASE) -j $(JOBS) --output-on-failure
	ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure

clean:
	rm -rf build
