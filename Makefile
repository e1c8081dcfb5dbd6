# Entry points for a fresh Debian 12 machine:
#   make run   - install what is missing, build, start the sandbox
#   make test  - install what is missing, build, run every test
#   make bench - build in Release and run the benchmarks (see BENCHMARKS.md)
#   make install [PREFIX=/usr/local] [DESTDIR=] - build and install the program
#   make uninstall - remove what the last make install installed
#   make deb   - build the Debian package build-deb/brennic_1.04_amd64.deb
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: run build test bench install uninstall deb clean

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

# Everything the install rules name: the program and its manual page.
install: build
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# The manifest lists every installed file, without DESTDIR; the documentation
# folder and the system-wide config's are the folders of the program's own.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "uninstall: nothing was installed from $(BUILD)" >&2; exit 1; }
	xargs -d '\n' -I{} rm -fv "$(DESTDIR){}" <$(BUILD)/install_manifest.txt
	rmdir "$(DESTDIR)$$(dirname "$$(grep -m 1 '/doc/brennic/' $(BUILD)/install_manifest.txt)")" 2>/dev/null || true
	rmdir "$(DESTDIR)$$(dirname "$$(grep -m 1 '/xdg/brennic/' $(BUILD)/install_manifest.txt)")" 2>/dev/null || true

deb:
	bash scripts/deps.sh deb
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DBRENNIC_TESTS=OFF -DBRENNIC_BENCH=OFF
	cmake --build build-deb -j $(JOBS)
	cd build-deb && cpack -G DEB

clean:
	rm -rf build build-*
