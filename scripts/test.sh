#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end tests, then the unit
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# physics threads' tests under ThreadSanitizer, then a bounded run of each
# fuzz target.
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

echo "== ThreadSanitizer build and the threading tests"
cmake -S . -B build-tsan -DBRENNIC_TSAN=ON -DBRENNIC_WERROR=ON -DBRENNIC_APP=OFF \
      -DBRENNIC_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target brennic_tests
# The physics pool's tests only; the long bit-for-bit runs shortened to 200
# steps (the sanitizer slows every step some twentyfold), the settled pile
# left to the plain build.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 BRENNIC_THREAD_TEST_STEPS=200 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L unit -R '^Threads' -E settled

bash scripts/fuzz.sh
