# Entry points for a fresh Debian 12 machine:
#   make run   - install what is missing, build, start the sandbox
#   make test  - install what is missing, build, run every test
#   make bench - build in Release and run the benchmarks (see BENCHMARKS.md)
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run build test bench clean

build:
	bash scripts/deps.sh build
	cmake -S . -B $(BUILD) -DBRENNIC_TESTS=OFF -DBRENNIC_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS) --target brennic

run: build
	$(BUILD)/brennic

test:
	bash scripts/test.sh

bench:
	bash scripts/bench.sh

clean:
	rm -rf build build-*
