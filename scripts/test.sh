#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end tests, then the unit
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# physics threads' tests under ThreadSanitizer, then a bounded run of each
# fuzz target. A failing stage does not stop the later ones: every stage runs,
# and the script fails at the end, naming the stages that failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

failed=()
stages=0
# stage NAME FUNCTION: runs FUNCTION in a shell of its own that stops at its
# first failing command; a failure is noted under NAME.
stage() {
  local name=$1 status
  stages=$((stages + 1))
  echo "== $name"
  (
    set -e
    "$2"
  )
  status=$?
  if ((status != 0)); then
    failed+=("$name")
    echo "== $name: FAILED (exit status $status)"
  fi
}

build_and_test() {
  cmake -S . -B build-test -DBRENNIC_WERROR=ON >/dev/null
  cmake --build build-test -j "$jobs"
  ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600
}

asan() {
  cmake -S . -B build-asan -DBRENNIC_SANITIZE=ON -DBRENNIC_WERROR=ON -DBRENNIC_APP=OFF \
        -DBRENNIC_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit
}

tsan() {
  cmake -S . -B build-tsan -DBRENNIC_TSAN=ON -DBRENNIC_WERROR=ON -DBRENNIC_APP=OFF \
        -DBRENNIC_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "$jobs" --target brennic_tests
  # The physics pool's tests only; the long bit-for-bit runs shortened to 200
  # steps (the sanitizer slows every step some twentyfold), the settled pile
  # left to the plain build.
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 BRENNIC_THREAD_TEST_STEPS=200 \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L unit -R '^Threads' -E settled
}

fuzz() {
  bash scripts/fuzz.sh
}

# Without the packages nothing can be built: the one stage that ends the run.
bash scripts/deps.sh test || { echo "== installing the test packages failed" >&2; exit 1; }
stage "build and test (warnings as errors)" build_and_test
stage "sanitizer build and unit tests" asan
stage "ThreadSanitizer build and the threading tests" tsan
stage "fuzz targets" fuzz

if ((${#failed[@]} > 0)); then
  echo "== FAILED: ${#failed[@]} of $stages stages:"
  printf '   - %s\n' "${failed[@]}"
  exit 1
fi
echo "== every stage passed"
