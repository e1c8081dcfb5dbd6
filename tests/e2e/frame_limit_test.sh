#!/usr/bin/env bash
# The frame limit under Xvfb: frame_limit=60 with steps_per_frame=8 holds the
# frame rate at 60 or just below while the physics keeps 300 steps a second;
# and a limited loop costs a fraction of the CPU time of an unlimited one run
# beside it at the same time, so under the same load.
# Usage: frame_limit_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb

mkdir -p "$E2E_DIR/limited" "$E2E_DIR/sleepy" "$E2E_DIR/unlimited"
for d in limited sleepy unlimited; do cp "$program" "$E2E_DIR/$d/brennic"; done
printf '[graph]\nframe_limit=60\nsteps_per_frame=8\n' >"$E2E_DIR/limited/config.ini"
# The two loops compared, side by side: a window wholly covered by another
# draws no frames.
printf '[graph]\nwindow_w=500\nwindow_h=375\nframe_limit=20\nsteps_per_frame=16\n' \
    >"$E2E_DIR/sleepy/config.ini"
printf '[graph]\nwindow_w=500\nwindow_h=375\nsteps_per_frame=16\n' >"$E2E_DIR/unlimited/config.ini"

# --- limited: 60 frames a second, 5 steps in each -------------------------
e2e_launch "$E2E_DIR/limited/brennic" "$E2E_DIR/limited"
# Up to 8 steps a frame cover 300 steps a second from 38 frames on; a machine
# too busy for that still gets 8 steps on every frame. A period with a stall
# loses the time beyond the 8 intervals the accumulator keeps, so it shows
# fewer: such periods are passed over, up to 7 of them, until three show the
# rate. The limiter never lets a frame start sooner than 1/60 s after the one
# before. Any run of consecutive titles spans its seconds and less than one
# frame more (the period's excess carries into the next); the title counts
# whole milliseconds, and a frame woken late from the limiter's sleep can be
# followed by one sooner: three frames beyond 60 a second, in one title or in
# many together.
first_title=$(e2e_title_count)
good=0
for i in $(seq 10); do
    e2e_fresh_stats 1
    ((FPS <= 63)) || e2e_fail "frame_limit=60: FPS $FPS"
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
read -r titles frames < <(e2e_titles | tail -n +$((first_title + 1)) |
    awk '/^<<<   FPS: / { n++; f += $3 } END { print n + 0, f + 0 }')
((frames <= 60 * titles + 3)) || e2e_fail "frame_limit=60: $frames frames in $titles titles in a row"
e2e_stop_program

# --- CPU time: a limited loop beside an unlimited one -------------------------
# cpu_ns PID: CPU time all threads of the program have used so far, ns, as the
# scheduler counts it (exact, where the clock ticks of /proc/PID/stat are
# samples, coarse for a program that runs in short bursts on a busy machine).
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%d\n", n }'
}

e2e_start_program "$E2E_DIR/unlimited/brennic" "$E2E_DIR/unlimited"
e2e_find_window '^<<<'
xdotool windowmove "$E2E_WID" 520 0
e2e_wait_title "$E2E_STATS_RE" 10
plain_pid=$E2E_PROG_PID
plain_titles=$E2E_TITLES
plain_spy=$E2E_SPY_PID
# The library stops only the latest program; this one is stopped below, or
# goes with the X server should the script fail first.
E2E_PROG_PID="" E2E_SPY_PID=""
E2E_OTHER_WIDS=("$E2E_WID")
e2e_launch "$E2E_DIR/sleepy/brennic" "$E2E_DIR/sleepy"

# A limiter that waited by spinning would take all the CPU time the machine
# gives it, as much as the unlimited loop gets; one that sleeps takes only
# what its frames need. The two differ only where the limiter has time to
# wait through (its 20 frames a second, at the limit) and the unlimited loop
# draws well more frames than it: on a machine too busy for that the window
# of three titles is measured again.
conclusive=0
for window in 1 2 3 4 5 6; do
    e2e_fresh_stats 1
    limited_before=$(cpu_ns "$E2E_PROG_PID") plain_before=$(cpu_ns "$plain_pid")
    limited_frames=0 plain_from=$(sed -n 's/^WM_NAME = "\(.*\)"$/\1/p' "$plain_titles.raw" | wc -l)
    for _ in 1 2 3; do
        e2e_fresh_stats 1
        limited_frames=$((limited_frames + FPS))
    done
    limited_ms=$((($(cpu_ns "$E2E_PROG_PID") - limited_before) / 1000000))
    plain_ms=$((($(cpu_ns "$plain_pid") - plain_before) / 1000000))
    kill -0 "$plain_pid" 2>/dev/null || e2e_fail "the unlimited program is no longer running"
    # Its titles written meanwhile count about as many frames as it drew.
    plain_frames=$(sed -n 's/^WM_NAME = "\(.*\)"$/\1/p' "$plain_titles.raw" | tail -n +$((plain_from + 1)) |
        awk '/^<<<   FPS: / { n += $3 } END { print n + 0 }')
    e2e_log "window $window: frame_limit=20 $limited_ms ms of CPU, $limited_frames frames;" \
        "unlimited $plain_ms ms, $plain_frames frames"
    if ((limited_frames >= 3 * 20 - 3 && plain_frames >= 3 * limited_frames)); then
        conclusive=1
        break
    fi
done
((conclusive == 1)) || e2e_fail "in six windows of three titles the limited loop never kept its 20 frames" \
    "a second with the unlimited one drawing three times as many (last $limited_frames against $plain_frames)"
kill "$plain_spy" 2>/dev/null || true
kill "$plain_pid" 2>/dev/null || true
wait "$plain_pid" 2>/dev/null || true
e2e_stop_program

((plain_ms > 0 && limited_ms * 2 < plain_ms)) ||
    e2e_fail "frame_limit=20 used $limited_ms ms of CPU against $plain_ms ms of the unlimited loop beside it"
e2e_pass "frame_limit=60: at most 60 frames a second, 300 steps a second; frame_limit=20: $limited_ms ms of CPU against $plain_ms ms unlimited"
