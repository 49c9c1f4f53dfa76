# The two set-up commands: `make run` and `make test`. Both install what is missing first.
.PHONY: deps configure build test test-asan run bench clean

JOBS ?= $(shell nproc)

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

test: build test-asan
	@ctest --preset default

# The Qt-free code again, under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan

run: build
	@scripts/run-studio

bench: build
	@scripts/run-bench

clean:
	rm -rf build build-asan
