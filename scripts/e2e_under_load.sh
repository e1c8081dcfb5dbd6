#!/usr/bin/env bash
# Runs the end-to-end label RUNS times in a row (default 20) with every core
# kept busy by stress-ng, as on a loaded CI machine, and reports how many
# runs passed. Needs a test build (make test, or cmake into build-test).
#   scripts/e2e_under_load.sh [RUNS] [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
build=${2:-build-test}
jobs=$(nproc)
command -v stress-ng >/dev/null || { echo "e2e_under_load: needs stress-ng (apt-get install stress-ng)" >&2; exit 1; }
[ -x "$build/brennic" ] || { echo "e2e_under_load: no $build/brennic; build the tests first" >&2; exit 1; }

stress-ng --cpu "$jobs" --quiet &
load=$!
trap 'kill $load 2>/dev/null; wait $load 2>/dev/null' EXIT
passed=0
for ((r = 1; r <= runs; r++)); do
  start=$SECONDS
  if ctest --test-dir "$build" -L e2e -j "$jobs" --output-on-failure >"/tmp/e2e_under_load.$r.log" 2>&1; then
    passed=$((passed + 1))
    echo "run $r: passed in $((SECONDS - start)) s"
  else
    echo "run $r: FAILED in $((SECONDS - start)) s; log /tmp/e2e_under_load.$r.log"
    grep -E 'FAIL|Failed' "/tmp/e2e_under_load.$r.log" | head -n 5
  fi
done
echo "e2e under load ($jobs stress-ng workers on $jobs cores): $passed of $runs runs passed"
[ "$passed" = "$runs" ]
