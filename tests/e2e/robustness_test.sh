#!/usr/bin/env bash
# Input the editing table has no place for, and window changes: wheel and
# extra buttons, resizes down to 1 x 1 and beyond the screen, buttons released
# outside the window, a particle dragged far outside while no step runs. The
# program must keep running with the counts it should have.
# Usage: robustness_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
shot="$E2E_DIR/shot.png"
near=24

# red_at FX FY: red pixels around field point (FX, FY) in a new screenshot.
red_at() {
    e2e_px "$1" "$2"
    e2e_screenshot "$shot"
    RED=$(e2e_count_near "$shot" FF0000 "$PX" "$PY" "$near")
}

# red_seen FX FY CONDITION: new screenshots around field point (FX, FY) until
# the bash CONDITION on RED holds for one, within the deadline.
red_seen() {
    e2e_until eval "red_at $1 $2 && $3"
}

# window_is W H: the window's size is W x H pixels.
window_is() {
    e2e_window_size
    [ "$WIN_W" = "$1" ] && [ "$WIN_H" = "$2" ]
}

# lay_fixed FX FY ...: one fixed particle at each field point, Shift + left.
lay_fixed() {
    e2e_key_down shift
    while [ $# -ge 2 ]; do
        e2e_px "$1" "$2"
        e2e_click 1 "$PX" "$PY"
        shift 2
    done
    e2e_key_up shift
}

# no_green WHAT: nothing in the window has been set moving.
no_green() {
    e2e_screenshot "$shot"
    local g
    g=$(e2e_count_colour "$shot" 00FF00 0 0 "$WIN_W" "$WIN_H")
    [ "$g" = 0 ] || e2e_fail "$1: $g green pixels, but nothing was set moving"
}

e2e_launch "$program" "$E2E_DIR"

# A chain of five fixed particles (four joints) and a lone one.
lay_fixed 20 30 25 30 30 30 35 30 40 30 60 30
e2e_expect_counts 6 4 "five fixed particles 5 units apart and a lone one"

# --- wheel and extra buttons ------------------------------------------------
# GLUT reports them as buttons 3 and up; with Shift, or none, over particles
# and over empty space, they must edit nothing and latch no button.
wheel=()
for b in 4 5 6 7 8 9; do wheel+=(click "$b" sleep 0.02); done
for mod in none shift ctrl; do
    [ "$mod" = none ] || e2e_key_down "$mod"
    for spot in "20 30" "30 30" "60 30" "50 45"; do
        # shellcheck disable=SC2086
        e2e_px $spot
        xdotool mousemove "$PX" "$PY" sleep 0.05 "${wheel[@]}" "${wheel[@]}"
        sleep 0.1
    done
    [ "$mod" = none ] || e2e_key_up "$mod"
done
# The last wheel event left the cursor over empty space: a latched left or
# right flag would now add a particle there on every frame with Shift.
e2e_key_down shift
sleep 0.3
e2e_key_up shift
e2e_expect_counts 6 4 "wheel and buttons 6-9 with no key, Shift and Ctrl"
e2e_window_size
no_green "after wheel events"
e2e_log "wheel and extra buttons: counts unchanged"

# --- resizes ----------------------------------------------------------------
xdotool windowsize "$E2E_WID" 1 1
e2e_until window_is 1 1 || e2e_fail "window did not shrink to 1x1 (${WIN_W}x${WIN_H})"
sleep 0.5
e2e_expect_counts 6 4 "window of 1 x 1"
# A click into the one pixel maps to the field's top-left corner (clamped
# onto the walls): a particle is added there.
lay_fixed 0 "$E2E_FIELD_H"
e2e_expect_counts 7 4 "Shift + left into the 1 x 1 window"
xdotool windowsize "$E2E_WID" 1600 1200
sleep 0.5
e2e_expect_counts 7 4 "window of 1600 x 1200, larger than the screen"
xdotool windowsize "$E2E_WID" 1000 700
e2e_until window_is 1000 700 || e2e_fail "window is ${WIN_W}x${WIN_H}, not 1000x700"
sleep 0.5
# The field stretches with the window, and the pointer maps to it.
for x in 20 40 60; do
    red_seen "$x" 30 '((RED > 20))' || e2e_fail "at 1000 x 700, no particle drawn over field point ($x, 30)"
done
red_seen 2.5 58.5 '((RED > 20))' ||
    e2e_fail "the particle laid in the 1 x 1 window is not in the top-left corner"
lay_fixed 50 50
e2e_expect_counts 8 4 "Shift + left at 1000 x 700"
red_seen 50 50 '((RED > 20))' || e2e_fail "at 1000 x 700 a click over field point (50, 50) put nothing there"
xdotool windowsize "$E2E_WID" 800 600
e2e_until window_is 800 600 || e2e_fail "window is ${WIN_W}x${WIN_H}, not 800x600"
sleep 0.5
no_green "after the resizes"
e2e_log "resizes: counts and mapping right"

# --- buttons released outside the window ------------------------------------
# Pressed over empty space, moved out of the window and released there.
for b in 1 2 3; do
    e2e_px 50 15
    e2e_sweep "$b" "$PX" "$PY" 950 "$PY" 12 0.01
done
e2e_sweep 1 400 500 400 740 12 0.01
# Were a left or right flag still set, Shift would add at the cursor.
e2e_key_down shift
sleep 0.3
e2e_key_up shift
e2e_expect_counts 8 4 "buttons released outside the window"
# The lone fixed particle dragged out to the right: the wall takes it back.
e2e_px 78.5 30
wall_x=$PX
e2e_px 60 30
e2e_drag_fixed "$PX" "$PY" 1000 "$PY" "$wall_x" "$PY"
red_seen 78.5 30 '((RED > 20))' || e2e_fail "the particle dragged out of the window is not on the right wall"
red_at 60 30
[ "$RED" = 0 ] || e2e_fail "the particle dragged out of the window is still at (60, 30)"
e2e_key_down shift
sleep 0.3
e2e_key_up shift
e2e_expect_counts 8 4 "after dragging a particle out of the window"
e2e_log "release outside: no button left held, the dragged particle on the wall"
e2e_stop_program

# --- a drag far outside the window while no step runs -----------------------
# With max_fps=0 the physics never steps, so no wall brings a dragged particle
# back: it stays wherever the pointer left it, outside the field's grid.
mkdir -p "$E2E_DIR/nostep"
cp "$program" "$E2E_DIR/nostep/brennic"
printf '[graph]\nmax_fps=0\n' >"$E2E_DIR/nostep/config.ini"
e2e_start_program "$E2E_DIR/nostep/brennic" "$E2E_DIR"
e2e_find_window '^<<<'
e2e_fresh_stats 2
[ "$PPS" = 0 ] && [ "$PHYS_MS" = 0.000 ] || e2e_fail "max_fps=0: title shows PPS $PPS Phys $PHYS_MS"
lay_fixed 20 30 60 30
e2e_expect_counts 2 0 "two particles with max_fps=0"
e2e_px 60 30
e2e_drag_fixed "$PX" "$PY" 1010 760 2000 2000
e2e_window_size
# right_half_red: sets RED to the red pixels in the right half of a new screenshot.
right_half_red() {
    e2e_screenshot "$shot"
    RED=$(e2e_count_colour "$shot" FF0000 "$((WIN_W / 2))" 0 "$((WIN_W / 2))" "$WIN_H")
}
e2e_until eval 'right_half_red && ((RED == 0))' ||
    e2e_fail "the particle dragged out of the window with max_fps=0 is still drawn inside it"
# Deleting the particle before it renumbers the one outside and refiles it.
e2e_key_down shift
e2e_px 20 30
e2e_click 2 "$PX" "$PY"
e2e_key_up shift
e2e_expect_counts 1 0 "deleting the particle before the one dragged outside"
lay_fixed 20 30 40 30
e2e_expect_counts 3 0 "two particles laid after that"
e2e_log "max_fps=0: a particle kept outside the field, the table still consistent"

e2e_pass
