#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 and runs them side by side, each
# for a bounded time (BRENNIC_FUZZ_SECONDS, default 60) from a copy of its
# seed corpus, so the repository is left as it is. A crash, hang or memory
# blow-up fails the run; the input that caused it is printed and kept in
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
seconds=${BRENNIC_FUZZ_SECONDS:-60}
build=$root/build-fuzz

echo "== fuzz build (clang 14, AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DBRENNIC_FUZZ=ON -DBRENNIC_WERROR=ON \
      -DBRENNIC_APP=OFF -DBRENNIC_TESTS=OFF -DBRENNIC_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target config_fuzz world_fuzz scene_fuzz replay_fuzz

targets=(config world scene replay)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "== ${targets[*]/%/_fuzz} side by side for ${seconds} s"
pids=()
for target in "${targets[@]}"; do
  corpus=$work/$target
  mkdir "$corpus"
  cp fuzz/corpus/"$target"/* "$corpus"/
  # TMPDIR: whatever a fuzzer or its runtime puts there goes with $work.
  (cd "$work" && TMPDIR=$work exec "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/$target-" "$corpus" \
      >"$work/$target.log" 2>&1) &
  pids+=($!)
done

status=0
for k in "${!targets[@]}"; do
  target=${targets[$k]}
  fuzzer=$build/fuzz/${target}_fuzz
  log=$work/$target.log
  if ! wait "${pids[$k]}"; then
    status=1
    echo "fuzz: ${target}_fuzz failed; end of its log:"
    tail -n 60 "$log"
    mkdir -p "$build/artifacts"
    for input in "$work/$target-"*; do
      [ -e "$input" ] || continue
      echo "fuzz: input $(basename "$input") ($(stat -c %s "$input") bytes):"
      od -A x -t x1z -v "$input" | head -n 256
      cp "$input" "$build/artifacts/"
      echo "fuzz: kept as $build/artifacts/$(basename "$input"); replay: $fuzzer <that file>"
    done
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "fuzz: ${target}_fuzz ran ${execs:-an unknown number of} executions"
done
exit "$status"
