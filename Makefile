# The two commands of the README, and a few more for developers.
# Every target first installs the Debian packages the build needs, if any are missing.

PRESET   ?= default
BUILD    := build
PACKAGES := cmake ninja-build g++ clang pkg-config libsqlite3-dev libgtest-dev libgmock-dev \
            libbenchmark-dev qt6-base-dev qt6-qpa-plugins fonts-dejavu-core libxcb1-dev \
            xvfb xauth xdotool openbox wmctrl imagemagick x11-utils \
            dpkg-dev file desktop-file-utils appstream

.PHONY: all deps configure build test run screenshot package format clean

all: build

deps:
	@scripts/install-deps.sh $(PACKAGES)

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

test: build
	@ctest --preset $(PRESET)

run: build
	@scripts/run.sh $(BUILD)

screenshot: build
	@scripts/screenshot.sh $(BUILD) docs/screenshot.png

# The Debian package, into $(BUILD)/.
package: build
	@cmake --build --preset $(PRESET) --target package

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
