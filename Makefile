# Entry points of the project. Every target installs missing packages first.
BUILD_DIR      ?= build
TEST_BUILD_DIR ?= build-test
JOBS           ?= $(shell nproc)

.PHONY: all deps build test demo bench clean

all: build

deps:
	@bash scripts/install-deps.sh

# The release build: build/updater, fault injection off.
build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS) --target updater

# The test build: fault injection on, AddressSanitizer and UBSan, warnings as
# errors; every unit and end-to-end test through ctest.
test: deps
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVX_FAILPOINTS=ON -DVX_SANITIZE=ON -DVX_WERROR=ON -DVX_TESTS=ON -DVX_FUZZ=ON
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)
	cd $(TEST_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: build
	@bash scripts/demo.sh $(BUILD_DIR)/updater

bench: build
	@bash scripts/bench.sh $(BUILD_DIR)/updater

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR)
