# Zorvik: the two commands of the README, and a few helpers.
#   make run   install packages, build Release in build/, make the demo series, start the workbench
#   make test  install packages, build Debug with sanitizers in build-test/, run every test headless
#   make fuzz  build the parsers' fuzzers with clang in build-fuzz/ and run each FUZZ_SECONDS
#   make tsan  build the tests with ThreadSanitizer in build-tsan/ and run them headless
#   make package  the Debian package of the Release build, build/zorvik_VERSION_ARCH.deb

JOBS ?= $(shell nproc)
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
TSAN_BUILD_DIR ?= build-tsan
DEMO_DIR ?= $(BUILD_DIR)/demo
XANES_DEMO_DIR ?= $(BUILD_DIR)/xanes-demo

.PHONY: all deps build run demo demo-xanes bench test fuzz tsan package format clean

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DZORVIK_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR) -j$(JOBS)

# The demo series is made once; `make demo` makes it again.
run: build
	@test -f $(DEMO_DIR)/zorvik.cfg || ./$(BUILD_DIR)/zorvik-phantom -o $(DEMO_DIR)
	./$(BUILD_DIR)/zorvik -c $(DEMO_DIR)/zorvik.cfg $(ARGS)

demo: build
	rm -rf $(DEMO_DIR)
	./$(BUILD_DIR)/zorvik-phantom -o $(DEMO_DIR) $(ARGS)

# The series of two chemical states for the XANES maps (examples/xanes.bat).
demo-xanes: build
	rm -rf $(XANES_DEMO_DIR)
	./$(BUILD_DIR)/zorvik-phantom --xanes --width 128 --height 8 -o $(XANES_DEMO_DIR) $(ARGS)

bench: build
	./$(BUILD_DIR)/zorvik-bench all $(ARGS)

test: deps
	cmake -S . -B $(TEST_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DZORVIK_SANITIZE=ON
	cmake --build $(TEST_BUILD_DIR) -j$(JOBS)
	cd $(TEST_BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# Installable with `apt install ./build/zorvik_*.deb`; its dependencies come from dpkg-shlibdeps.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Every parser under libFuzzer for FUZZ_SECONDS each, from seeds of valid files; a crash
# leaves its input in $(FUZZ_BUILD_DIR)/fuzz/crashes and fails the target.
fuzz:
	bash scripts/install-deps.sh clang
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DZORVIK_FUZZ=ON -DZORVIK_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j$(JOBS) --target zorvik-fuzzers
	bash scripts/run-fuzzers.sh $(FUZZ_BUILD_DIR)/fuzz $(FUZZ_SECONDS) $(JOBS)

# The tests under ThreadSanitizer; tests/tsan.supp says how Qt's own locks are made visible.
tsan: deps
	cmake -S . -B $(TSAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVIK_TSAN=ON
	cmake --build $(TSAN_BUILD_DIR) -j$(JOBS)
	cd $(TSAN_BUILD_DIR) && QT_QPA_PLATFORM=offscreen \
		TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp ignore_noninstrumented_modules=1 halt_on_error=0 exitcode=66" \
		ctest --output-on-failure -j$(JOBS) --timeout 900

format:
	find src tests tools -name '*.cpp' -o -name '*.h' 2>/dev/null | xargs -r clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(FUZZ_BUILD_DIR) $(TSAN_BUILD_DIR)
