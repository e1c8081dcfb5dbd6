#!/usr/bin/env bash
# Backspace is the reverse of N: paused over the falling pile, 30 N steps
# then 30 Backspaces give the first picture again, pixel for pixel, and 30 N
# steps the second; each step either way counts in the title's PPS. Held
# while running, Backspace runs the world backwards: the objects that fell
# come back up. Runs at max_fps=60.
# Usage: rewind_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_program_with_config "$program" bin '[graph]\nmax_fps=60\n'
e2e_start_xvfb
e2e_start_program "$E2E_PROGRAM_COPY" "$E2E_DIR"
e2e_find_window '^<<<'
e2e_wait_title "$E2E_STATS_RE" 10
e2e_focus

# The pile falls for a second, then the world stops.
e2e_key 2
sleep 1
e2e_key space
e2e_stats_until '((PPS == 0))' || e2e_fail "paused: no title with PPS 0 (last PPS $PPS)"

# steps_taken WANT: true once the titles since `start` count WANT steps;
# sets STEPS to the count, and fails past it.
steps_taken() {
    local title
    STEPS=0
    while read -r title; do
        e2e_parse_stats "$title" || e2e_fail "title is not a statistics line: '$title'"
        STEPS=$((STEPS + PPS))
    done < <(e2e_titles | tail -n +$((start + 1)))
    ((STEPS <= $1)) || e2e_fail "$STEPS steps counted where $1 were asked for"
    ((STEPS == $1))
}

# presses KEY WHAT SHOT: 30 presses of KEY, counted by the titles as 30 steps
# (and still 30 a title later), then the window into SHOT.
presses() {
    start=$(e2e_title_count)
    for _ in 1 2 3; do xdotool key --delay 30 "$1" "$1" "$1" "$1" "$1" "$1" "$1" "$1" "$1" "$1"; done
    e2e_stats_until 'steps_taken 30' || e2e_fail "30 x $2: $STEPS steps in the titles"
    e2e_fresh_stats
    steps_taken 30 || e2e_fail "30 x $2: $STEPS steps in the titles a title later"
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

# Running: Backspace held runs the fall backwards, each step shown counted;
# the particles end higher than they were.
# top_green FILE: pixels of green in the window's upper third.
top_green() {
    e2e_window_size
    e2e_count_colour "$1" 00FF00 0 0 "$WIN_W" $((WIN_H / 3))
}
# Three seconds on: the pile lies on the floor, with far more past kept
# than the second of running back below can use up.
e2e_key space
sleep 3
e2e_key space
e2e_window_shot "$E2E_DIR/fallen.png"
fallen=$(top_green "$E2E_DIR/fallen.png")
e2e_key space
e2e_key_down BackSpace
e2e_stats_until '((PPS > 0))' || e2e_fail "Backspace held while running: no title counts a step"
sleep 0.5
e2e_key_up BackSpace
e2e_key space
e2e_window_shot "$E2E_DIR/risen.png"
risen=$(top_green "$E2E_DIR/risen.png")
((risen > fallen)) ||
    e2e_fail "Backspace held while running: $risen green pixels in the top third, $fallen before"
e2e_log "running backwards: $fallen then $risen green pixels in the top third"
e2e_pass
