# Two commands do all the set-up: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX     ?= /usr/local

.PHONY: all deps build test test-sanitize run screenshot check-pages install package bench fuzz format format-check clean

all: build

deps:
	@tools/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMARLGATE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

run: build
	@tools/run-marlgate $(BUILD)

screenshot: build
	cmake --build $(BUILD) --target marlgate_screenshot
	@tools/screenshot $(BUILD)
	@if command -v chromium >/dev/null; then \
	  tools/check-pages --build $(BUILD) --pictures $(BUILD)/screenshots; \
	else echo "screenshot: no pictures of the HTML5 pages: Chromium is not installed"; fi

# The pages of the definitions for publishing, in Chromium and/or Firefox.
check-pages: build
	@tools/check-pages --build $(BUILD)

# No root needed for a prefix of your own: make install PREFIX=~/.local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package marlgate_<version>_<arch>.deb, in $(BUILD)/.
package: build
	cmake --build $(BUILD) --target package

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARLGATE_BUILD_BENCH=ON -DMARLGATE_BUILD_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/compare.sh $(BENCH_BUILD)

fuzz: deps
	CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMARLGATE_BUILD_FUZZ=ON -DMARLGATE_BUILD_TESTS=OFF -DMARLGATE_BUILD_APP=OFF -DMARLGATE_BUILD_CLI=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run-all.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
