# Quick start: `make run` starts Tandrel, `make test` runs the whole test suite.
# Both install what is missing first (scripts/install-deps) and build into build/.

BUILD_DIR ?= build
SANITIZE_DIR ?= build-asan
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc)
# CI builds treat warnings as errors; said every time so a local build folder is never left strict.
WERROR_FLAG = -DTANDREL_WERROR=$(if $(CI),ON,OFF)

.PHONY: all deps configure build run test sanitize tidy bench bench-peer fuzz clean format check-format

all: build

deps:
	@scripts/install-deps

# Re-run every time so a changed CMAKE_FLAGS takes effect; it is quick when nothing changed.
configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) $(WERROR_FLAG) > /dev/null

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-tandrel $(BUILD_DIR)/bin/tandrel

# The whole suite, then clang-tidy, then the unit, UI and X11 tests again under the sanitizers.
test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600
	@$(MAKE) --no-print-directory tidy
	@$(MAKE) --no-print-directory sanitize

# clang-tidy over our sources as built in BUILD_DIR (.clang-tidy has the checks); any finding fails.
# Files found clean before with the same preprocessed source are skipped (see the script).
tidy: build
	@JOBS=$(JOBS) scripts/run-clang-tidy $(BUILD_DIR)

# The unit, UI and X11 tests built with AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build folder of their own; only those programs are built there.
sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDREL_SANITIZE=ON \
	  -DTANDREL_BUILD_BENCH=OFF $(WERROR_FLAG) > /dev/null
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target core_tests app_tests x11_tests
	cd $(SANITIZE_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) \
	  --timeout 600 -L '^(unit|ui|x11)$$'

bench: build
	@scripts/run-benchmarks $(BUILD_DIR)/bin

# Against CopyQ on Xvfb: latency, burst, idle CPU, memory, start-up; against Diodon and ClipIt on
# Xvfb: latency and bursts, idle and with both cores busy; then the two hot-key timings, and copy
# latency and bursts on headless sway beside Xvfb.
bench-peer: build
	@scripts/install-deps --bench
	bench/peer/compare-copyq.sh $(BUILD_DIR)/bin
	bench/peer/compare-x11-peers.sh $(BUILD_DIR)/bin
	bench/hotkey-latency.sh $(BUILD_DIR)/bin
	bench/capture-latency.sh $(BUILD_DIR)/bin
	bench/clipboard-latency.sh $(BUILD_DIR)/bin
	bench/popup-latency.sh $(BUILD_DIR)/bin

fuzz: deps
	@scripts/run-fuzz

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) build-fuzz

# The whole tree in the house style (clang-format 14, as scripts/install-deps pins it).
format: deps
	@scripts/format-sources -i

check-format: deps
	@scripts/format-sources --check
