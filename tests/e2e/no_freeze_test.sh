#!/usr/bin/env bash
# No accepted setting freezes the window: with the largest step rate and steps
# a frame on an empty field, and with the most steps a frame and 15 threads on
# a full scene of 10,000 particles, the program starts, its title is rewritten
# every second and Esc ends it at the next frame. A frame limit that caps the
# physics below max_fps gives its line at start-up.
#
# Esc is judged by the program's own clock, not the test's: the key is acted
# on at the start of the frame after it arrives, and a frame's physics keeps
# to its bound (checked from the title's figures just before), so the program
# ends before its next title but one: the key is sent just after a title, and
# at most one more title, a second of the program's frames, may follow it.
# The wall time from the key to the end of the process is only logged: on a
# busy machine the kernel's end of a process alone took up to 27 s.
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
    e2e_launch -t 30 "$E2E_DIR/$1/brennic" "$E2E_DIR/$1" ${3:+"$3"}
}

# titles_change WHAT N STEPS: N statistics titles in a row, each written
# within a deadline; none shows more than STEPS steps a frame.
titles_change() {
    local i
    for ((i = 1; i <= $2; i++)); do
        e2e_fresh_stats 1 15
        ((PPS <= $3 * FPS)) || e2e_fail "$1: PPS $PPS at FPS $FPS, above $3 steps a frame"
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

# quit_by_escape WHAT: Esc, sent just after a title, ends the program with
# status 0 before the next title but one.
quit_by_escape() {
    local start end before after spy deadline
    e2e_focus
    fresh_frame_within_bound "$1"
    spy=$E2E_SPY_PID
    xdotool key Escape
    # Counted once the key is sent, so a stall of the test itself before it
    # cannot pass for a late quit.
    before=$(e2e_title_count)
    start=${EPOCHREALTIME/./}
    deadline=$((SECONDS + 30))
    while e2e_program_alive; do
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$1: Esc did not end the program within 30 s"
        sleep 0.02
    done
    end=${EPOCHREALTIME/./}
    EXIT_STATUS=0
    wait "$E2E_PROG_PID" || EXIT_STATUS=$?
    E2E_PROG_PID=""
    # The title recorder ends with the window, having read every title.
    deadline=$((SECONDS + 30))
    while kill -0 "$spy" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$1: the title recorder did not end with the window"
        sleep 0.05
    done
    after=$(e2e_title_count)
    e2e_stop_program
    [ "$EXIT_STATUS" = 0 ] || e2e_fail "$1: Esc ended the program with status $EXIT_STATUS"
    ((after - before <= 1)) ||
        e2e_fail "$1: $((after - before)) titles after Esc, which was acted on seconds late"
    e2e_log "$1: Esc ended it; titles after the key: $((after - before)); $(((end - start) / 1000)) ms from the key to the end of the process"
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
titles_change "huge rate, one step a frame" 3 1
quit_by_escape "huge rate, one step a frame"

start most_steps $'[graph]\nmax_fps=2147483647\nsteps_per_frame=1000\nframe_limit=2147483647'
titles_change "huge rate, 1000 steps a frame, huge frame limit" 3 1000
quit_by_escape "huge rate, 1000 steps a frame, huge frame limit"
expect_stderr "huge rate, 1000 steps a frame, huge frame limit"

# --- 10,000 particles, 1000 steps a frame, 15 threads -----------------------
start pile $'[graph]\nsteps_per_frame=1000\n[phys]\nthreads=15' "$scene"
titles_change "full pile, 1000 steps a frame, 15 threads" 3 1000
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
