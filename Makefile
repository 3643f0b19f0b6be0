# Zorvik: the two commands of the README, and a few helpers.
#   make run   install packages, build Release in build/, make the demo series, start the workbench
#   make test  install packages, build Debug with sanitizers in build-test/, run every test headless

JOBS ?= $(shell nproc)
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
DEMO_DIR ?= $(BUILD_DIR)/demo

.PHONY: all deps build run demo bench test format clean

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

bench: build
	./$(BUILD_DIR)/zorvik-bench all $(ARGS)

test: deps
	cmake -S . -B $(TEST_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DZORVIK_SANITIZE=ON
	cmake --build $(TEST_BUILD_DIR) -j$(JOBS)
	cd $(TEST_BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

format:
	find src tests tools -name '*.cpp' -o -name '*.h' 2>/dev/null | xargs -r clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR)
