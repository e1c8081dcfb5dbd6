#!/usr/bin/env bash
# The step rate of the real program on the settled 10,000-particle pile with
# steps_per_frame=32, for two threads settings in turn (default threads=8
# against threads=1), idle or with every core kept busy, as the figures in
# docs/performance-notes.md ("Threads on a busy machine") were taken. Each
# round starts the program once per setting, the order swapped every round,
# and averages PPS, FPS and Phys over a number of statistics titles after the
# first two.
#   scripts/threads_under_load.sh [--load K] [--rounds R] [--titles T]
#                                 [--settings "8 1"] [--max-fps F] [BUILD_DIR]
# --load K runs K stress-ng CPU workers per core beside it (0, the default:
# none). BUILD_DIR (default build-test) holds brennic and
# tests/brennic_make_scene. Needs Xvfb, xdotool and xprop (scripts/deps.sh
# test), and stress-ng for a load. Prints one line per run and a summary.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
load=0 rounds=4 titles=6 settings="8 1" max_fps=300
while [ $# -gt 0 ]; do
    case $1 in
        --load) load=$2; shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        --titles) titles=$2; shift 2 ;;
        --settings) settings=$2; shift 2 ;;
        --max-fps) max_fps=$2; shift 2 ;;
        *) break ;;
    esac
done
build=$(cd "${1:-$root/build-test}" && pwd) || exit 1
source "$root/tests/e2e/lib.sh"

program=$(e2e_program_arg "$build/brennic")
make_scene=$build/tests/brennic_make_scene
[ -x "$make_scene" ] || e2e_fail "no $make_scene; build the tests first"
scene=$E2E_DIR/pile.scene
"$make_scene" pile 10000 "$scene" 2000 >/dev/null || e2e_fail "the scene tool failed"
read -r -a wanted <<<"$settings"
for n in "${wanted[@]}"; do
    mkdir -p "$E2E_DIR/t$n"
    cp "$program" "$E2E_DIR/t$n/brennic"
    printf '[graph]\nsteps_per_frame=32\nmax_fps=%s\n[phys]\nthreads=%s\n' "$max_fps" "$n" \
        >"$E2E_DIR/t$n/config.ini"
done

stress=""
if [ "$load" -gt 0 ]; then
    command -v stress-ng >/dev/null || e2e_fail "--load needs stress-ng (apt-get install stress-ng)"
    stress-ng --cpu $((load * $(nproc))) --quiet &
    stress=$!
    # e2e_cleanup reads the script's status from $?: keep it past the wait.
    trap 'status=$?; kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null; (exit $status); e2e_cleanup' EXIT
    sleep 2
fi
e2e_start_xvfb

# measure N: starts the program with threads=N and the scene, skips two
# statistics titles, then sets MEAN_PPS, MEAN_FPS and MEAN_PHYS (ms) over
# the next $titles.
measure() {
    local n=$1 k pps=0 fps=0 phys=0
    E2E_ARGS=("$scene")
    e2e_start_program "$E2E_DIR/t$n/brennic" "$E2E_DIR/t$n"
    E2E_ARGS=()
    e2e_find_window '^<<<' 60
    e2e_fresh_stats 2 60
    for ((k = 0; k < titles; k++)); do
        e2e_fresh_stats 1 60
        pps=$((pps + PPS)) fps=$((fps + FPS))
        phys=$(awk -v a="$phys" -v b="$PHYS_MS" 'BEGIN { print a + b }')
    done
    e2e_stop_program
    MEAN_PPS=$(awk -v s="$pps" -v k="$titles" 'BEGIN { printf "%.1f", s / k }')
    MEAN_FPS=$(awk -v s="$fps" -v k="$titles" 'BEGIN { printf "%.1f", s / k }')
    MEAN_PHYS=$(awk -v s="$phys" -v k="$titles" 'BEGIN { printf "%.3f", s / k }')
}

declare -A total
for n in "${wanted[@]}"; do total[$n]=0; done
for ((r = 1; r <= rounds; r++)); do
    order=("${wanted[@]}")
    ((r % 2 == 0)) && order=($(printf '%s\n' "${wanted[@]}" | tac))
    for n in "${order[@]}"; do
        measure "$n"
        total[$n]=$(awk -v a="${total[$n]}" -v b="$MEAN_PPS" 'BEGIN { print a + b }')
        e2e_log "round $r threads=$n: PPS $MEAN_PPS FPS $MEAN_FPS Phys $MEAN_PHYS ms" \
            "(load average $(cut -d' ' -f1 /proc/loadavg))"
    done
done
summary="$load stress-ng workers per core, $rounds rounds of $titles titles:"
for n in "${wanted[@]}"; do
    summary+=" threads=$n PPS $(awk -v s="${total[$n]}" -v k="$rounds" 'BEGIN { printf "%.1f", s / k }')"
done
first=${wanted[0]} last=${wanted[${#wanted[@]} - 1]}
summary+="; threads=$first at $(awk -v a="${total[$first]}" -v b="${total[$last]}" \
    'BEGIN { printf "%.0f", (b > 0 ? 100 * a / b : 0) }') % of threads=$last"
e2e_pass "$summary"
