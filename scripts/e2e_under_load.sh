#!/usr/bin/env bash
# Runs the end-to-end label RUNS times in a row (default 20), each time with
# ctest -j $(nproc), while every core is kept busy, as on a loaded CI machine,
# and reports how many runs passed and how long they took. Needs a test build
# (make test, or cmake into build-test).
#   scripts/e2e_under_load.sh [--loops K] [RUNS] [BUILD_DIR]
# The load: one stress-ng CPU worker per core, or with --loops K, K busy
# shell loops per core (no stress-ng needed). It ends with the script, however
# the script ends. The log of each failed run is kept in
# BUILD_DIR/e2e-under-load/.
set -uo pipefail
cd "$(dirname "$0")/.."
loops=0
if [ "${1:-}" = --loops ]; then
  loops=${2:-}
  [[ $loops =~ ^[1-9][0-9]*$ ]] || { echo "e2e_under_load: --loops needs a count of loops per core" >&2; exit 2; }
  shift 2
fi
runs=${1:-20}
build=${2:-build-test}
jobs=$(nproc)
[ -x "$build/brennic" ] || { echo "e2e_under_load: no $build/brennic; build the tests first" >&2; exit 1; }
if ((loops == 0)); then
  command -v stress-ng >/dev/null || { echo "e2e_under_load: needs stress-ng (apt-get install stress-ng), or --loops K" >&2; exit 1; }
fi

load_pids=()
ctest_pid=""
# Ends the load and a ctest run still going, with the test scripts it started
# (they share its process group; each script's trap ends its own programs).
stop_load() {
  local pid
  if [ -n "$ctest_pid" ]; then
    kill -TERM -- "-$ctest_pid" 2>/dev/null
    wait "$ctest_pid" 2>/dev/null
  fi
  for pid in "${load_pids[@]+"${load_pids[@]}"}"; do kill "$pid" 2>/dev/null; done
  for pid in "${load_pids[@]+"${load_pids[@]}"}"; do wait "$pid" 2>/dev/null; done
  load_pids=()
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

if ((loops > 0)); then
  for ((i = 0; i < loops * jobs; i++)); do
    (while :; do :; done) &
    load_pids+=($!)
  done
  load="$((loops * jobs)) busy shell loops ($loops per core)"
else
  stress-ng --cpu "$jobs" --quiet &
  load_pids+=($!)
  load="$jobs stress-ng CPU workers"
fi

logs=$build/e2e-under-load
rm -rf "$logs"
mkdir -p "$logs"
passed=0
failed_runs=()
all_start=$SECONDS
for ((r = 1; r <= runs; r++)); do
  start=$SECONDS
  log=$logs/run-$r.log
  # In the background, in a process group of its own, so that a signal to
  # this script is taken at once (not after the run) and ends the whole run.
  setsid ctest --test-dir "$build" -L e2e -j "$jobs" --output-on-failure >"$log" 2>&1 &
  ctest_pid=$!
  wait "$ctest_pid"
  status=$?
  ctest_pid=""
  if [ "$status" = 0 ]; then
    passed=$((passed + 1))
    echo "run $r: passed in $((SECONDS - start)) s (load average $(cut -d ' ' -f 1 /proc/loadavg))"
    rm -f "$log"
  else
    failed_runs+=("$r")
    echo "run $r: FAILED in $((SECONDS - start)) s; log $log"
    grep -E 'FAIL|\*\*\*Failed|Timeout' "$log" | head -n 5
  fi
done
rmdir "$logs" 2>/dev/null
echo "e2e under load ($load on $jobs cores, ctest -j $jobs): $passed of $runs runs passed" \
  "in $((SECONDS - all_start)) s${failed_runs[*]:+; failed: ${failed_runs[*]}}"
[ "$passed" = "$runs" ]
