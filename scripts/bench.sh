#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench) and runs both: the
# simulation benchmarks, then the frame benchmark in a real window, on a
# private Xvfb when there is no display. Not part of the test command.
#   scripts/bench.sh [brennic_bench options, e.g. --benchmark_filter=PhysicsStep]
#   FRAME_ARGS="10 9" scripts/bench.sh   (frames per round, rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

bash scripts/deps.sh test

echo "== build (Release)"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$jobs" --target brennic_bench brennic_frame_bench

echo "== machine"
echo "cores: $(nproc)"
lscpu | sed -n 's/^Model name: *//p' | head -n 1

echo "== simulation"
build-bench/bench/brennic_bench "$@"

echo "== frame"
xvfb_pid=""
display_file=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$display_file" ]; then rm -f "$display_file"; fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "bench: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$display_file" ] || { echo "bench: Xvfb gave no display" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$display_file")"
fi
# shellcheck disable=SC2086  # FRAME_ARGS is a list of numbers
build-bench/bench/brennic_frame_bench ${FRAME_ARGS:-}
