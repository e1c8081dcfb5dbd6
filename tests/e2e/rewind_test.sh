#!/usr/bin/env bash
# Backspace is the reverse of N: paused over the falling pile, 30 N steps
# then 30 Backspaces give the first picture again, pixel for pixel, and 30 N
# steps the second; each step either way counts in the title's PPS. Held
# while running, Backspace runs the world backwards: the particles that fell
# come back up. Runs at max_fps=60.
# Usage: rewind_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_program_with_config "$program" bin '[graph]\nmax_fps=60\n'
e2e_start_xvfb
e2e_launch --focus "$E2E_PROGRAM_COPY" "$E2E_DIR"

# The pile falls for a second, then the world stops.
e2e_key 2
sleep 1
e2e_key space
e2e_stats_until '((PPS == 0))' || e2e_fail "paused: no title with PPS 0 (last PPS $PPS)"

# presses KEY WHAT SHOT: KEY pressed until the titles count 30 steps, then
# the window into SHOT. A frame takes one step however many presses came
# since the one before, so on a busy machine two presses may make one step:
# the presses missing are made once two titles have counted the others.
presses() {
    local tries=0 start
    start=$(e2e_title_count)
    STEPS=0
    while ((STEPS < 30)); do
        ((++tries <= 10)) || e2e_fail "30 x $2: $STEPS steps in the titles after $tries rounds"
        xdotool key --repeat $((30 - STEPS)) --delay 60 "$1"
        e2e_fresh_stats
        e2e_fresh_stats
        e2e_steps_since "$start"
        ((STEPS <= 30)) || e2e_fail "30 x $2: $STEPS steps in the titles"
    done
    e2e_window_shot "$3"
}

e2e_window_shot "$E2E_DIR/first.png"
presses n N "$E2E_DIR/second.png"
first=$(e2e_pixels_digest "$E2E_DIR/first.png")
second=$(e2e_pixels_digest "$E2E_DIR/second.png")
[ "$first" != "$second" ] || e2e_fail "30 steps of the falling pile did not change the picture"
presses BackSpace Backspace "$E2E_DIR/back.png"
[ "$(e2e_pixels_digest "$E2E_DIR/back.png")" = "$first" ] ||
    e2e_fail "30 N then 30 Backspace: not the first picture (back.png against first.png)"
presses n N "$E2E_DIR/again.png"
[ "$(e2e_pixels_digest "$E2E_DIR/again.png")" = "$second" ] ||
    e2e_fail "30 Backspace then 30 N: not the second picture (again.png against second.png)"
e2e_log "paused: 30 N, 30 Backspace, 30 N: the first and the second pictures again"

# Running: Backspace held runs the fall backwards, each step shown counted:
# a new pile falls for a second, and with the key held the particles rise
# into the window's upper third again.
# top_green FILE: pixels of green in the window's upper third.
top_green() {
    e2e_window_size
    e2e_count_colour "$1" 00FF00 0 0 "$WIN_W" $((WIN_H / 3))
}
e2e_key 2
e2e_key space
sleep 1
e2e_key space
e2e_window_shot "$E2E_DIR/fallen.png"
fallen=$(top_green "$E2E_DIR/fallen.png")
e2e_key space
e2e_key_down BackSpace
# risen: a new screenshot has more green in the upper third; sets RISEN.
risen() {
    e2e_window_shot "$E2E_DIR/risen.png"
    RISEN=$(top_green "$E2E_DIR/risen.png")
    ((RISEN > fallen))
}
e2e_until risen || e2e_fail "Backspace held while running: $RISEN green pixels in the top third, $fallen before"
e2e_stats_until '((PPS > 0))' || e2e_fail "Backspace held while running: no title counts a step"
e2e_key_up BackSpace
e2e_log "running backwards: $fallen then $RISEN green pixels in the top third, PPS $PPS"
e2e_pass
