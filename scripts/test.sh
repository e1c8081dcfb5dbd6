#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end tests, then the unit
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# bounded run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/deps.sh test

echo "== build and test (warnings as errors)"
cmake -S . -B build-test -DBRENNIC_WERROR=ON >/dev/null
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600

echo "== sanitizer build and unit tests"
cmake -S . -B build-asan -DBRENNIC_SANITIZE=ON -DBRENNIC_WERROR=ON -DBRENNIC_APP=OFF \
      -DBRENNIC_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit

bash scripts/fuzz.sh
