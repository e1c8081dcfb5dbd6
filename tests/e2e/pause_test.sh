#!/usr/bin/env bash
# Space pauses and resumes the physics, N steps once while paused: a paused
# window shows the same picture a second later, the title PPS 0 and a PAUSED
# mark; each N is one step, counted in PPS; holding Space toggles once; after
# a long pause the world does not fast-forward. Runs at max_fps=60, so frame
# rates far above the step rate show any catch-up at once.
# Usage: pause_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
rate=60
mkdir -p "$E2E_DIR/bin"
cp "$program" "$E2E_DIR/bin/brennic"
printf '[graph]\nmax_fps=%d\n' "$rate" >"$E2E_DIR/bin/config.ini"
e2e_start_xvfb
e2e_launch --focus "$E2E_DIR/bin/brennic" "$E2E_DIR"

# yellow_marks FILE: pixels of the PAUSED mark's colour in the window's top right corner.
yellow_marks() {
    e2e_window_size
    e2e_count_colour "$1" FFFF00 $((WIN_W - 100)) 0 100 40
}

# The pile: loose particles falling from the upper two thirds of the field,
# still falling two seconds on.
e2e_key 2
sleep 2
e2e_key space
# Once a title shows no step, the next one (a whole period paused) must too.
e2e_stats_until '((PPS == 0))' || e2e_fail "paused: no title with PPS 0 (last PPS $PPS, FPS $FPS)"
e2e_fresh_stats
[ "$PPS" = 0 ] || e2e_fail "paused: a title after PPS 0 shows PPS $PPS (FPS $FPS)"
[ "$OBJECTS" -gt 0 ] || e2e_fail "the pile scene shows Objects $OBJECTS"
e2e_window_shot "$E2E_DIR/paused1.png"
sleep 1
e2e_window_shot "$E2E_DIR/paused2.png"
[ "$(e2e_pixels_digest "$E2E_DIR/paused1.png")" = "$(e2e_pixels_digest "$E2E_DIR/paused2.png")" ] ||
    e2e_fail "the paused picture changed within a second"
marks=$(yellow_marks "$E2E_DIR/paused1.png")
((marks > 20)) || e2e_fail "no PAUSED mark while paused ($marks yellow pixels)"

# Five single steps: the titles from here on count exactly five steps, once
# the program has taken the presses, and still five a title later.
start=$(e2e_title_count)
for _ in 1 2 3 4 5; do e2e_key n; done
# steps_since_start: sets STEPS to the steps the titles count since the presses.
steps_since_start() {
    e2e_steps_since "$start"
    ((STEPS <= 5)) || e2e_fail "five N presses while paused gave $STEPS steps in the titles"
}
e2e_stats_until 'steps_since_start; ((STEPS == 5))' ||
    e2e_fail "five N presses while paused gave $STEPS steps in the titles"
e2e_fresh_stats
steps_since_start
steps=$STEPS
[ "$steps" = 5 ] || e2e_fail "five N presses while paused gave $steps steps in the titles"
e2e_window_shot "$E2E_DIR/stepped.png"
[ "$(e2e_pixels_digest "$E2E_DIR/paused2.png")" != "$(e2e_pixels_digest "$E2E_DIR/stepped.png")" ] ||
    e2e_fail "five single steps did not change the picture"
e2e_log "paused: PPS 0, picture still; N x 5: $steps steps"

# Resume after the long pause (some six seconds so far): no catch-up. Faster
# frames than the step rate with PPS above it would be the backlog paid back.
# The pause lasted some 5 s: had it gathered time, resuming would pay back
# about 300 steps on top of the rate. A stall on a busy machine may carry a
# few steps from one period into the next, so the two titles are judged
# together, with half a second of slack, from the first title with a step.
e2e_key space
e2e_stats_until '((PPS > 0))' || e2e_fail "resumed, yet no title shows a step"
resumed=$PPS
e2e_fresh_stats
((PPS > 0)) || e2e_fail "resumed, yet a title after the first step shows PPS 0"
resumed=$((resumed + PPS))
((resumed <= 2 * rate + rate / 2)) ||
    e2e_fail "after the pause: $resumed steps in two titles (last PPS $PPS at FPS $FPS), a fast-forward above $rate steps/s"
e2e_log "resumed: PPS $PPS at FPS $FPS"
# no_mark: a new screenshot shows no PAUSED mark; sets MARKS to its yellow pixels.
no_mark() {
    e2e_window_shot "$E2E_DIR/running.png"
    MARKS=$(yellow_marks "$E2E_DIR/running.png")
    ((MARKS == 0))
}
e2e_until no_mark || e2e_fail "the PAUSED mark is still drawn while running ($MARKS yellow pixels)"

# Space held through the key repeat's delay pauses once, not on and off.
e2e_key_down space
sleep 1.5
e2e_key_up space
e2e_stats_until '((PPS == 0))' || e2e_fail "Space held for 1.5 s left the physics running (PPS $PPS)"
e2e_fresh_stats
[ "$PPS" = 0 ] || e2e_fail "Space held for 1.5 s: paused, then running again (PPS $PPS)"
e2e_pass
