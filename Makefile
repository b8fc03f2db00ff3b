# The two commands of the README, and a few more for developers.
# Every target first installs the Debian packages the build needs, if any are missing.

PRESET   ?= default
BUILD    := build
# The same tree again, built by clang under AddressSanitizer and UndefinedBehaviorSanitizer,
# with the fuzz targets; make test runs its tests after the normal ones.
SANITIZED := asan
FUZZ_SECONDS ?= 60
PACKAGES := cmake ninja-build g++ clang clang-format pkg-config libsqlite3-dev libgtest-dev \
            libgmock-dev libbenchmark-dev libclang-rt-14-dev llvm-14 qt6-base-dev qt6-qpa-plugins \
            fonts-dejavu-core libxcb1-dev libxcb-damage0-dev xvfb xauth xdotool openbox wmctrl \
            imagemagick x11-utils dpkg-dev file desktop-file-utils appstream lintian

.PHONY: all deps configure build test sanitized sanitized-build fuzz run screenshot bench package \
        format clean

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

sanitized: sanitized-build
	@ctest --preset $(SANITIZED)

sanitized-build: deps
	@cmake --preset $(SANITIZED) >/dev/null
	@cmake --build --preset $(SANITIZED)

# Each fuzz target for FUZZ_SECONDS on its committed corpus and what earlier runs found (kept in
# build-asan/fuzz/runs/); the refresh target also starts from the shipped catalogue once the
# build has made it.
FUZZERS := request_builder_fuzzer row_text_fuzzer refresh_fuzzer
fuzz: sanitized-build
	@shipped=; for db in build-$(SANITIZED)/data/z80s.db $(BUILD)/data/z80s.db; do \
	    if [ -z "$$shipped" ] && [ -f $$db ]; then \
	        shipped=$(CURDIR)/build-$(SANITIZED)/fuzz/shipped; mkdir -p $$shipped; cp $$db $$shipped/; \
	    fi; done; \
	for target in $(FUZZERS); do \
	    seeds=; [ $$target = refresh_fuzzer ] && seeds=$$shipped; \
	    echo "== $$target, $(FUZZ_SECONDS) s"; \
	    cmake -DFUZZER=$(CURDIR)/build-$(SANITIZED)/fuzz/$$target \
	          -DCORPUS=$(CURDIR)/fuzz/corpus/$$target -DSEEDS=$$seeds \
	          -DWORK=$(CURDIR)/build-$(SANITIZED)/fuzz/runs/$$target \
	          -DSECONDS=$(FUZZ_SECONDS) -P fuzz/RunFuzzer.cmake || exit 1; \
	done

# The refresh and repaint cases, then the whole-process measures; figures go to bench/README.md.
bench: build
	@$(BUILD)/bench/refresh_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
	@bench/whole_program.sh $(BUILD)

run: build
	@scripts/run.sh $(BUILD)

screenshot: build
	@scripts/screenshot.sh $(BUILD) docs/screenshot.png

# The Debian package, into $(BUILD)/.
package: build
	@cmake --build --preset $(PRESET) --target package

format: deps
	@cmake -DCLANG_FORMAT=clang-format -DSOURCE_DIR=$(CURDIR) -DFIX=ON -P cmake/CheckFormat.cmake

clean:
	rm -rf $(BUILD) build-$(SANITIZED)
