#!/usr/bin/env bash
# A click between two frames is not lost: at frame_limit=2 (a frame every
# 500 ms) quick Shift + left clicks, 50 ms each, each add one particle, at
# their press and with the Shift held at the press, also when Shift is let go
# before the next frame.
# Usage: latched_click_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
e2e_program_with_config "$program" slow '[graph]\nframe_limit=2\n'
e2e_launch "$E2E_PROGRAM_COPY" "$E2E_DIR"

# expect_objects N WHAT: titles until one shows N particles and no joints
# (a frame limited to 2 a second sleeps before it starts, so an event that
# comes during the sleep is seen a frame later), then one more showing the same.
expect_objects() {
    local i
    for i in $(seq 20); do
        e2e_fresh_stats 1 10
        ((OBJECTS <= $1)) || e2e_fail "$2: Objects $OBJECTS, more than $1"
        ((OBJECTS == $1)) && break
    done
    e2e_expect_counts "$1" 0 "$2"
}

# Five clicks with Shift held throughout, 10 units apart (no joints: 10 > 7).
e2e_key_down shift
for x in 10 20 30 40 50; do
    e2e_px "$x" 40
    e2e_click 1 "$PX" "$PY" 0.05
    sleep 0.1
done
# Past the next frame, which may find the last press held, and the keys then.
sleep 0.6
e2e_key_up shift
expect_objects 5 "five quick Shift + left clicks at frame_limit=2"

# Shift down, click, Shift up, all within 300 ms: the press's Shift counts,
# also when the next frame comes after Shift is up. (A frame that finds the
# button held reads the keys as they are then, with Shift still down.)
E2E_HELD_KEYS+=(shift)
for x in 10 30 50; do
    e2e_px "$x" 20
    E2E_HELD_BUTTONS+=(1)
    xdotool mousemove "$PX" "$PY" keydown shift sleep 0.05 mousedown 1 sleep 0.05 mouseup 1 \
        sleep 0.2 keyup shift
    e2e_forget_button 1
    sleep 0.6
done
E2E_HELD_KEYS=()
expect_objects 8 "three clicks with Shift let go before the next frame"
for x in 10 30 50; do
    e2e_colours_at "$x" 20
    ((RED > 20)) || e2e_fail "no fixed particle at the click ($x, 20)"
done
e2e_pass
