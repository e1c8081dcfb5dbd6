# Two entry points for a fresh Debian 12 machine:
#   make run   - install what is missing, build, start the sandbox
#   make test  - install what is missing, build, run every test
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

clean:
	rm -rf build build-*
