# The two commands of the README, and a few more for developers.
# Every target first installs the Debian packages the build needs, if any are missing.

PRESET   ?= default
BUILD    := build
# The same tree again, built by clang under AddressSanitizer and UndefinedBehaviorSanitizer,
# with the fuzz targets; make test runs its tests after the normal ones.
SANITIZED := asan
FUZZ_SECONDS ?= 60
PACKAGES := cmake ninja-build g++ clang pkg-config libsqlite3-dev libgtest-dev libgmock-dev \
            libbenchmark-dev libclang-rt-14-dev llvm-14 qt6-base-dev qt6-qpa-plugins fonts-dejavu-core xvfb xauth xdotool imagemagick x11-utils

.PHONY: all deps configure build test sanitized fuzz run screenshot bench format clean

all: build

deps:
	@scripts/install-deps.sh $(PACKAGES)

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

test: build
	@ctest --preset $(PRESET)
	@$(MAKE) --no-print-directory sanitized

sanitized: deps
	@cmake --preset $(SANITIZED) >/dev/null
	@cmake --build --preset $(SANITIZED)
	@ctest --preset $(SANITIZED)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-$(SANITIZED)
