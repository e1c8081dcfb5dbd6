#!/usr/bin/env bash
# The settings panel: Tab shows it and Tab again gives back the picture of
# before bit for bit; a click, a sweep and the wheel over the panel edit
# nothing; a value typed into the gravity slider turns gravity round, so a
# falling particle rises to the ceiling, and Z falls it again.
# Usage: panel_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
shot="$E2E_DIR/shot.png"

# The panel's layout in the 800 x 600 window: its window at the top left,
# panel_width (400) pixels wide; the title's figures and the message line at
# its top, then the headers of its sections; the phys_g slider is the first
# widget of the Settings section, the last, open at start (the others closed).
PANEL_W=400
GRAVITY_X=80 GRAVITY_Y=200
FIGURES_Y=45 MESSAGE_Y=80
PANEL_BG=0E0E0E   # the dark style's window background, nowhere in the field

# green_in X Y W H: moving particles' pixels in a region of a new screenshot.
green_in() {
    e2e_window_shot "$shot"
    e2e_count_colour "$shot" 00FF00 "$@"
}

# wait_green X Y W H WHAT [TIMEOUT_S]: polls until moving particles show there.
wait_green() {
    local deadline=$((SECONDS + ${6:-20}))
    while (($(green_in "$1" "$2" "$3" "$4") < 10)); do
        e2e_require_alive "while waiting: $5"
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$5: no moving particle in ${3}x$4+$1+$2"
        sleep 0.2
    done
}

e2e_launch --focus "$program" "$E2E_DIR"

# A fixed particle, paused: a still picture.
e2e_shift_click_until 1 600 300 1 "one Shift+left click"
e2e_key space
sleep 0.3
e2e_window_shot "$E2E_DIR/before.png"
before=$(e2e_pixels_digest "$E2E_DIR/before.png")
e2e_key Tab
e2e_window_shot "$shot"
bg=$(e2e_count_colour "$shot" "$PANEL_BG" 0 0 "$PANEL_W" 400)
((bg > 40000)) || e2e_fail "Tab: the panel is not shown ($bg background pixels)"
e2e_key Tab
e2e_window_shot "$E2E_DIR/after.png"
[ "$(e2e_pixels_digest "$E2E_DIR/after.png")" = "$before" ] ||
    e2e_fail "Tab twice: the picture is not the one before the panel"

# Over the panel, Shift+clicks, a sweep and the wheel add, move and delete nothing.
e2e_key Tab
e2e_key_down shift
e2e_click 1 200 "$FIGURES_Y"
e2e_click 3 300 "$MESSAGE_Y"
e2e_sweep 3 60 "$MESSAGE_Y" 380 "$MESSAGE_Y" 10
e2e_click 2 200 "$FIGURES_Y"
e2e_key_up shift
xdotool mousemove 200 300 click 5 sleep 0.2 click 4 sleep 0.2
e2e_expect_counts 1 0 "after clicks, a sweep and the wheel over the panel"

# Beside the panel the mouse edits as always: a moving particle, resumed.
e2e_shift_click_until 3 700 450 2 "a Shift+right click beside the panel"
e2e_key space
wait_green 420 500 380 100 "the moving particle on the floor"

# Ctrl+click makes the slider a text field; what is typed there, and Space
# above all, stays out of the sandbox (it would pause it).
e2e_key_down ctrl
e2e_click 1 "$GRAVITY_X" "$GRAVITY_Y"
e2e_key_up ctrl
# A title later, frames have seen the click and the field takes the keys.
e2e_fresh_stats
e2e_key minus 1 0 0 0 space Return
wait_green 420 0 380 60 "phys_g -1000: the particle risen to the ceiling"
e2e_fresh_stats 2
((PPS > 0)) || e2e_fail "the typed Space paused the physics (PPS $PPS)"

# One undo step: Z brings gravity back, and the particle falls again.
xdotool mousemove 600 300
e2e_key z
wait_green 420 500 380 100 "after Z: the particle fallen again"
[ ! -s "$E2E_ERR" ] || e2e_fail "standard error: $(head -c 300 "$E2E_ERR")"
e2e_pass
