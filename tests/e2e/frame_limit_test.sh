#!/usr/bin/env bash
# The frame limit under Xvfb: frame_limit=60 with steps_per_frame=8 holds the
# frame rate at 60 or just below while the physics keeps 300 steps a second,
# and it costs a fraction of the CPU time of the unlimited loop.
# Usage: frame_limit_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb

mkdir -p "$E2E_DIR/limited" "$E2E_DIR/unlimited"
for d in limited unlimited; do cp "$program" "$E2E_DIR/$d/brennic"; done
printf '[graph]\nframe_limit=60\nsteps_per_frame=8\n' >"$E2E_DIR/limited/config.ini"
printf '[graph]\nsteps_per_frame=8\n' >"$E2E_DIR/unlimited/config.ini"

# CPU time the program has used so far, in clock ticks (user + system, all threads).
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$E2E_PROG_PID/stat"
}

# run_for_cpu DIR: starts the program of DIR, waits for its statistics, and
# sets TICKS to the CPU time it uses over the next three titles.
run_for_cpu() {
    e2e_start_program "$E2E_DIR/$1/brennic" "$E2E_DIR/$1"
    e2e_find_window '^<<<'
    e2e_wait_title "$E2E_STATS_RE" 10
    e2e_fresh_stats 1
    local before
    before=$(cpu_ticks)
    e2e_fresh_stats 3 15
    TICKS=$(($(cpu_ticks) - before))
}

# --- limited: 60 frames a second, 5 steps in each -------------------------
run_for_cpu limited
limited_ticks=$TICKS
# Up to 8 steps a frame cover 300 steps a second from 38 frames on; a machine
# too busy for that still gets 8 steps on every frame. A period with a stall
# loses the time beyond the 8 intervals the accumulator keeps, so it shows
# fewer: such periods are passed over, up to 7 of them, until three show the
# rate. The limiter never lets a frame start sooner than 1/60 s after the one
# before; the title counts whole milliseconds, which can admit one more.
good=0
for i in $(seq 10); do
    e2e_fresh_stats 1
    ((FPS <= 61)) || e2e_fail "frame_limit=60: FPS $FPS"
    ((PPS <= 8 * FPS && PPS <= 300 + 8 + 10)) ||
        e2e_fail "frame_limit=60, steps_per_frame=8: PPS $PPS at FPS $FPS, beyond 8 a frame or the cap"
    want=$((FPS * 8 < 300 ? FPS * 8 : 300))
    if ((PPS >= want - want / 20 - 2)); then
        good=$((good + 1))
        e2e_log "limited: FPS $FPS PPS $PPS"
        ((good == 3)) && break
    else
        e2e_log "limited: FPS $FPS PPS $PPS, a period with a stall"
    fi
done
((good == 3)) || e2e_fail "frame_limit=60, steps_per_frame=8: only $good periods near 300 steps a second"
e2e_stop_program

# --- unlimited: frames as fast as they come ---------------------------------
run_for_cpu unlimited
unlimited_ticks=$TICKS
e2e_fresh_stats 1
e2e_log "unlimited: FPS $FPS PPS $PPS"
e2e_stop_program

e2e_log "CPU time over three titles: limited $limited_ticks ticks, unlimited $unlimited_ticks ticks"
# The unlimited loop of an empty field keeps at least a core busy; the
# limited one sleeps through most of each 16.7 ms frame.
((unlimited_ticks > 0 && limited_ticks * 2 < unlimited_ticks)) ||
    e2e_fail "the limited loop used $limited_ticks ticks against $unlimited_ticks unlimited"
e2e_pass "frame_limit=60: FPS at most 60, 300 steps a second, $limited_ticks against $unlimited_ticks ticks of CPU"
