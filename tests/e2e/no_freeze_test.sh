#!/usr/bin/env bash
# No accepted setting freezes the window: with the largest step rate and steps
# a frame on an empty field, and with the most steps a frame and 15 threads on
# a full scene of 10,000 particles, the program starts, its title is rewritten
# every second and Esc ends it at the next frame. A frame limit that caps the
# physics below max_fps gives its line at start-up.
#
# Esc is acted on at the start of the frame after the key arrives, so the
# program's own part is at most two of its frames: the frame time is read
# from the title before the key (1000 / FPS ms), whose physics share must keep
# to the frame's bound. Three seconds more cover the key's way through the X
# server and the kernel's end of a process of some 25 threads on a busy
# machine. A frozen window, frames of seconds, or an exit that waits seconds
# for the physics threads fail it.
# Usage: BRENNIC_MAKE_SCENE=path/to/brennic_make_scene no_freeze_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
[ -x "${BRENNIC_MAKE_SCENE:-}" ] || e2e_fail "BRENNIC_MAKE_SCENE must name the scene tool"
e2e_start_xvfb

scene=$E2E_DIR/pile.scene
"$BRENNIC_MAKE_SCENE" pile 10000 "$scene" >/dev/null || e2e_fail "the scene tool failed"

# start NAME CONFIG [SCENE]: the program in a folder of its own with that
# config.ini, once its first statistics title shows.
start() {
    mkdir -p "$E2E_DIR/$1"
    cp "$program" "$E2E_DIR/$1/brennic"
    printf '%s\n' "$2" >"$E2E_DIR/$1/config.ini"
    E2E_ARGS=(${3:+"$3"})
    e2e_start_program "$E2E_DIR/$1/brennic" "$E2E_DIR/$1"
    E2E_ARGS=()
    e2e_find_window '^<<<' 30
    e2e_wait_title "$E2E_STATS_RE" 30
}

# titles_change WHAT N: N statistics titles in a row, each written within a
# deadline; they stay within the steps_per_frame limit.
titles_change() {
    local i
    for ((i = 1; i <= $2; i++)); do
        e2e_fresh_stats 1 15
        ((PPS <= 1000 * FPS)) || e2e_fail "$1: PPS $PPS at FPS $FPS, above 1000 steps a frame"
    done
    e2e_log "$1: $2 titles in a row, the last: FPS $FPS PPS $PPS Phys $PHYS_MS"
}

# fresh_frame_within_bound WHAT: waits for a statistics title whose physics
# time per frame, by the program's own figures (PPS x Phys / FPS), is within
# the frame's bound of 100 ms and a step or two (the step that starts last may
# run past it). A period with a stall on a busy machine can take a slow step
# further past it: such periods are passed over, up to 7 of them.
fresh_frame_within_bound() {
    local i per_frame
    for i in $(seq 8); do
        e2e_fresh_stats 1 15
        per_frame=$(awk -v p="$PPS" -v ms="$PHYS_MS" -v f="$FPS" 'BEGIN { printf "%d", p * ms / f }')
        if awk -v p="$per_frame" -v ms="$PHYS_MS" 'BEGIN { exit !(p <= 100 + 2 * ms + 5) }'; then
            e2e_log "$1: FPS $FPS PPS $PPS Phys $PHYS_MS: $per_frame ms of physics a frame"
            return 0
        fi
        e2e_log "$1: FPS $FPS PPS $PPS Phys $PHYS_MS: $per_frame ms of physics a frame, a stall"
    done
    e2e_fail "$1: $per_frame ms of physics a frame (FPS $FPS PPS $PPS Phys $PHYS_MS), past the bound"
}

# quit_by_escape WHAT: Esc ends the program with status 0 within two of its
# frames and three seconds.
quit_by_escape() {
    local start end taken_ms bound_ms
    fresh_frame_within_bound "$1"
    bound_ms=$((3000 + 2 * 1000 / FPS))
    e2e_focus
    xdotool key Escape
    start=${EPOCHREALTIME/./}
    while e2e_program_alive; do
        end=${EPOCHREALTIME/./}
        (((end - start) / 1000 <= bound_ms + 10000)) || e2e_fail "$1: Esc did not end the program"
        sleep 0.02
    done
    end=${EPOCHREALTIME/./}
    taken_ms=$(((end - start) / 1000))
    EXIT_STATUS=0
    wait "$E2E_PROG_PID" || EXIT_STATUS=$?
    E2E_PROG_PID=""
    e2e_stop_program
    [ "$EXIT_STATUS" = 0 ] || e2e_fail "$1: Esc ended the program with status $EXIT_STATUS"
    ((taken_ms <= bound_ms)) ||
        e2e_fail "$1: Esc took $taken_ms ms to end the program at FPS $FPS (at most $bound_ms)"
    e2e_log "$1: Esc ended it in $taken_ms ms at FPS $FPS (at most $bound_ms)"
}

# expect_stderr WHAT [LINE]: standard error holds just that line, or nothing.
expect_stderr() {
    if [ -z "${2:-}" ]; then
        [ ! -s "$E2E_ERR" ] || e2e_fail "$1: standard error: $(head -c 300 "$E2E_ERR")"
        return 0
    fi
    [ "$(wc -l <"$E2E_ERR")" = 1 ] && grep -qF -- "$2" "$E2E_ERR" ||
        e2e_fail "$1: standard error is not the one line '$2': $(head -c 300 "$E2E_ERR")"
}

# --- the largest rate and steps a frame on an empty field -------------------
start huge_rate $'[graph]\nmax_fps=2147483647\nsteps_per_frame=2147483647'
expect_stderr "huge rate" \
    "config.ini: steps_per_frame=2147483647 is unusable (must be 1000 or less), using steps_per_frame=1"
titles_change "huge rate, one step a frame" 3
quit_by_escape "huge rate, one step a frame"

start most_steps $'[graph]\nmax_fps=2147483647\nsteps_per_frame=1000\nframe_limit=2147483647'
titles_change "huge rate, 1000 steps a frame, huge frame limit" 3
quit_by_escape "huge rate, 1000 steps a frame, huge frame limit"
expect_stderr "huge rate, 1000 steps a frame, huge frame limit"

# --- 10,000 particles, 1000 steps a frame, 15 threads -----------------------
start pile $'[graph]\nsteps_per_frame=1000\n[phys]\nthreads=15' "$scene"
titles_change "full pile, 1000 steps a frame, 15 threads" 3
[ "$OBJECTS" = 10000 ] || e2e_fail "full pile: the title shows Objects $OBJECTS"
quit_by_escape "full pile, 1000 steps a frame, 15 threads"

# --- a frame limit below the step rate ---------------------------------------
start limited $'[graph]\nframe_limit=60'
expect_stderr "frame_limit=60" "config.ini: frame_limit=60 with steps_per_frame=1 runs the physics at most 60 steps a second, below max_fps=300; steps_per_frame=5 keeps max_fps"
e2e_stop_program

start limited_enough $'[graph]\nframe_limit=60\nsteps_per_frame=5'
e2e_fresh_stats 1 15
expect_stderr "frame_limit=60 steps_per_frame=5"
e2e_stop_program

e2e_pass "no setting froze the window; the frame limit's line shows when it caps the physics"
