# The two commands of the README, and a few more for developers.
# Every target first installs the Debian packages the build needs, if any are missing.

# The Linux tree: preset "default", whose folder build/ the Windows tree reads z80s.db from.
BUILD    := build
# The same tree again, built by clang under AddressSanitizer and UndefinedBehaviorSanitizer,
# with the fuzz targets; make test runs its tests too, all but those labelled data, format and
# package, which do not depend on the code's memory safety.
SANITIZED := asan
# The Windows program, cross-built by mingw-w64; make test runs its tests under wine.
WINDOWS  := windows
FUZZ_SECONDS ?= 60
# The window title that the scripts look for, as the configured tree names it (read when a
# recipe runs, after the configure step).
export KESTRINE_TITLE = $(shell sed -n 's/^KESTRINE_TITLE:INTERNAL=//p' $(BUILD)/CMakeCache.txt 2>/dev/null)
PACKAGES := cmake ninja-build g++ clang clang-format pkg-config libsqlite3-dev libgtest-dev \
            libgmock-dev libbenchmark-dev libclang-rt-14-dev llvm-14 qt6-base-dev qt6-qpa-plugins \
            fonts-dejavu-core libxcb1-dev libxcb-damage0-dev xvfb xauth xdotool openbox wmctrl \
            imagemagick x11-utils xclip dpkg-dev file desktop-file-utils appstream lintian time \
            python3 dbus-daemon at-spi2-core python3-pyatspi \
            libz80ex-dev binutils-z80 sdcc-ucsim libmgba-dev openmsx ccache
# SQLite for Windows is made from Debian's source package (apt-get source, dpkg-source, tclsh).
# The installer is made by wixl (msitools); its test reads the shortcuts with lnkinfo.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix googletest wine wine64 tcl zip \
            debian-archive-keyring xz-utils wixl liblnk-utils

# Every compiler call goes through ccache, whose cache lives in the user's cache folder, outside
# the clone, and is keyed by the preprocessed source and the whole command line: a fresh clone, or
# a tree removed and built again, compiles only what differs from an earlier build on the machine,
# and a new machine compiles everything, as before. Paths inside the clone are hashed relative to
# it and the compiler's working folder not at all, so that a clone in another folder finds the
# same objects (their debug information then names the folder of the clone that compiled them).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# The dependencies come from the compiler's own -MD output: a miss compiles once, with no second
# run of the preprocessor to compute the key.
export CCACHE_DEPEND := 1
configure_preset = cmake --preset $(1) -DCMAKE_C_COMPILER_LAUNCHER=ccache \
                   -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null

.PHONY: all deps configure build check test sanitized sanitized-build fuzz run screenshot bench \
        package format clean windows windows-deps windows-build windows-test bench-windows \
        screenshot-windows stress test-linux test-windows test-sanitized windows-tree \
        sqlite-amalgamation

all: build

deps:
	@scripts/install-deps.sh $(PACKAGES)

windows-deps:
	@scripts/install-deps.sh $(WINDOWS_PACKAGES)

configure: deps
	@$(call configure_preset,default)

build: configure
	@cmake --build --preset default

# The everyday loop: the Linux tree's tests, but for those labelled slow (the data cases on sz80,
# under half a minute of two processors), which make test runs.
check: build
	@ctest --preset default --label-exclude '^slow$$'

# Everything: every test of the Linux tree, the sanitized tree's, and the Windows tree's under
# wine. The SQLite amalgamation for Windows is fetched and made while the Linux tree builds; then
# three lanes run side by side: the Linux tests, the Windows tree's build and then its tests
# (mostly waiting on wine), and the sanitized tree's build, at the lowest priority so that it
# takes only the time the other two leave, and then its tests. Each lane's output comes when it
# ends.
test: deps windows-deps
	@$(MAKE) --no-print-directory -j2 build sqlite-amalgamation
	@$(MAKE) --no-print-directory -j3 --output-sync=recurse test-linux test-windows test-sanitized

# The three lanes of make test, for a Linux tree already built.
test-linux:
	@ctest --preset default

test-windows: windows-tree
	@ctest --preset $(WINDOWS)

test-sanitized:
	@nice -n 19 $(MAKE) --no-print-directory sanitized-build
	@ctest --preset $(SANITIZED)

sanitized: sanitized-build
	@ctest --preset $(SANITIZED)

sanitized-build: deps
	@$(call configure_preset,$(SANITIZED))
	@cmake --build --preset $(SANITIZED)

# build-windows/kestrine-0.9-windows-x64.zip: kestrine.exe, z80s.db, README.txt and the licence;
# and build-windows/kestrine-0.9-windows-x64.msi, the installer. The catalogues are the Linux
# tree's, so that tree is configured and its z80s.db built first.
windows: windows-build

windows-build: configure windows-deps
	@$(MAKE) --no-print-directory windows-tree

# The Windows tree, with its zip and installer, for a Linux tree already configured.
windows-tree:
	@cmake --build --preset default --target z80s_db
	@$(call configure_preset,$(WINDOWS))
	@cmake --build --preset $(WINDOWS)
	@cmake --build --preset $(WINDOWS) --target windows_zip windows_msi

# The catalogue and core tests, the Win32 front end's and the installer's, under wine in a
# private Xvfb.
windows-test: windows
	@ctest --preset $(WINDOWS)

# The tests that drive windows, again and again while two busy loops hold both processors: the
# Linux tree's STRESS_X_RUNS times in a row, all the Windows tree's tests under wine (each run a
# wine session of its own) STRESS_WINE_RUNS times. Not part of make test: minutes of full load.
STRESS_X_RUNS ?= 10
STRESS_WINE_RUNS ?= 5
stress: build windows
	@scripts/stress.sh $(STRESS_X_RUNS) $(STRESS_WINE_RUNS)

# Each fuzz target for FUZZ_SECONDS on its committed corpus and what earlier runs found (kept in
# build-asan/fuzz/runs/); the refresh target also starts from the shipped catalogue.
fuzz: sanitized-build
	@cmake --preset $(SANITIZED) -DKESTRINE_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	@cmake --build --preset $(SANITIZED) --target fuzz

# The refresh and repaint cases, then the whole-process measures; figures go to bench/README.md.
bench: build
	@$(BUILD)/bench/refresh_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
	@bench/whole_program.sh $(BUILD)

# The same measures for the Windows build, under wine.
bench-windows: windows-build
	@bench/windows.sh build-$(WINDOWS) $(BUILD)/data/z80s.db

run: build
	@scripts/run.sh $(BUILD)

screenshot: build
	@scripts/screenshot.sh $(BUILD) docs/screenshot.png

screenshot-windows: windows-build
	@scripts/screenshot.sh build-$(WINDOWS) docs/screenshot-windows.png $(BUILD)/data

# The Debian package, into $(BUILD)/.
package: build
	@cmake --build --preset default --target package

format:
	@scripts/install-deps.sh cmake clang-format
	@cmake -DCLANG_FORMAT=clang-format -DSOURCE_DIR=$(CURDIR) -DFIX=ON -P cmake/CheckFormat.cmake

# The SQLite amalgamation for Windows, in the user's cache folder (cmake/SqliteAmalgamation.cmake).
sqlite-amalgamation: windows-deps
	@cmake -P cmake/SqliteAmalgamation.cmake

# The SQLite amalgamation for Windows stays in the user's cache folder.
clean:
	rm -rf $(BUILD) build-$(SANITIZED) build-$(WINDOWS)
