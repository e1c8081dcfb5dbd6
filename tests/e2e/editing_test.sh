#!/usr/bin/env bash
# The editing operations without Shift, and deleting with it, on a row of
# fixed particles laid at known places, so every count is known exactly:
# middle cuts joints, Shift + middle deletes, right switches between fixed and
# moving, left drags.
# Usage: editing_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
e2e_launch "$program" "$E2E_DIR"
shot="$E2E_DIR/shot.png"
# Half-side of the square searched around a centre, pixels: a radius below 2
# field units is under 20 pixels; the row's centres are 5 units (49 pixels) apart.
near=24

# colours_at FX FY: sets RED and GREEN to the pixels of each colour around
# field point (FX, FY) in a new screenshot.
colours_at() {
    e2e_px "$1" "$2"
    e2e_screenshot "$shot"
    RED=$(e2e_count_near "$shot" FF0000 "$PX" "$PY" "$near")
    GREEN=$(e2e_count_near "$shot" 00FF00 "$PX" "$PY" "$near")
}

# seen_at FX FY CONDITION: new screenshots around field point (FX, FY) until
# the bash CONDITION on RED and GREEN holds for one, within the deadline.
seen_at() {
    e2e_until eval "colours_at $1 $2 && $3"
}

# Six fixed particles 5 units apart at y = 40: each is joined to the one
# before it (5 < max_joint 7; the one before that is 10 away).
row=(20 25 30 35 40 45)
e2e_key_down shift
for x in "${row[@]}"; do
    e2e_px "$x" 40
    e2e_click 1 "$PX" "$PY"
done
e2e_key_up shift
e2e_expect_counts 6 5 "six fixed particles laid 5 units apart"
for x in "${row[@]}"; do
    seen_at "$x" 40 '((RED > 20 && GREEN == 0))' ||
        e2e_fail "no red outline at the fixed particle laid at ($x, 40)"
done

# --- middle alone cuts the joints of the particle under the pointer ---------
e2e_px 30 40
e2e_click 2 "$PX" "$PY"
e2e_expect_counts 6 3 "middle button over the particle at (30, 40) with two joints"
e2e_click 2 "$PX" "$PY"
e2e_px 30 20
e2e_click 2 "$PX" "$PY"
e2e_expect_counts 6 3 "middle button again over it, and over empty space"

# --- Shift + middle deletes the particle under the pointer and its joints ---
e2e_key_down shift
e2e_px 40 40
e2e_click 2 "$PX" "$PY"
e2e_key_up shift
e2e_expect_counts 5 1 "Shift + middle over the particle at (40, 40) with two joints"
seen_at 40 40 '((RED == 0))' || e2e_fail "the deleted particle at (40, 40) is still drawn"
colours_at 45 40
((RED > 20)) || e2e_fail "deleting (40, 40) also removed its neighbour at (45, 40)"

# --- right alone switches between fixed and moving --------------------------
# It flips on every frame the button is held, so a click leaves either state:
# click until the colour has changed. Set moving, it falls at once (it has no
# joints left), so it is looked for in the whole column below its place, from
# just above it down to the floor: wherever the physics has taken it by the
# time of the screenshot, it is there.
# column_colours FX FY: sets RED and GREEN to the pixels of each colour in the
# column of half-width $near pixels around x = FX, from above FY to the floor.
column_colours() {
    local top_px
    e2e_px "$1" "$2"
    top_px=$((PY - near))
    e2e_screenshot "$shot"
    RED=$(e2e_count_colour "$shot" FF0000 $((PX - near)) "$top_px" $((2 * near + 1)) $((WIN_H - top_px)))
    GREEN=$(e2e_count_colour "$shot" 00FF00 $((PX - near)) "$top_px" $((2 * near + 1)) $((WIN_H - top_px)))
}
flipped=0
e2e_px 35 40
click_x=$PX click_y=$PY
for clicks in $(seq 30); do
    e2e_click 3 "$click_x" "$click_y" 0.05
    column_colours 35 40
    if [ "$RED" = 0 ] && ((GREEN > 20)); then flipped=1; break; fi
    ((RED > 20)) || e2e_fail "the particle at (35, 40) vanished while being switched"
done
[ "$flipped" = 1 ] || e2e_fail "30 right clicks over the fixed particle at (35, 40) never made it moving"
# Now moving, it falls to the floor, at y = radius + 1, between 2 and 3.
e2e_until -t 30 eval 'colours_at 35 2.5 && ((GREEN > 20))' ||
    e2e_fail "the particle set moving is not on the floor below (35, 40)"
# Seen on its way through the bottom rows; let it land.
sleep 0.5
colours_at 35 40
[ "$RED" = 0 ] && [ "$GREEN" = 0 ] || e2e_fail "the particle set moving did not leave (35, 40)"
e2e_log "right button: fixed -> moving after $clicks click(s)"
flipped=0
e2e_px 35 2.5
for clicks in $(seq 30); do
    e2e_click 3 "$PX" "$PY" 0.05
    colours_at 35 2.5
    if [ "$GREEN" = 0 ] && ((RED > 20)); then flipped=1; break; fi
done
[ "$flipped" = 1 ] || e2e_fail "30 right clicks over the moving particle on the floor never fixed it"
e2e_log "right button: moving -> fixed after $clicks click(s)"
e2e_expect_counts 5 1 "switching a particle there and back"

# --- left alone drags a particle; a fixed one stays where it is dropped -----
e2e_px 30 40
from_x=$PX from_y=$PY
e2e_px 60 25
e2e_drag_fixed "$from_x" "$from_y" "$PX" "$PY" "$PX" "$PY"
seen_at 60 25 '((RED > 20 && GREEN == 0))' ||
    e2e_fail "the particle dragged to (60, 25) is not drawn there as fixed"
sleep 1
colours_at 30 40
[ "$RED" = 0 ] || e2e_fail "the dragged particle is still at (30, 40)"
colours_at 60 25
((RED > 20 && GREEN == 0)) || e2e_fail "the particle dragged to (60, 25) did not stay there as fixed"
e2e_expect_counts 5 1 "after the drag"

# --- Shift + middle swept along the row deletes every particle it passes ----
e2e_key_down shift
e2e_px 15 40
from_x=$PX from_y=$PY
e2e_px 50 40
# A frame that comes late can find the pointer past a particle it never saw
# under it; sweeping the row again deletes only what is still on it.
for sweeps in 1 2 3 4; do
    e2e_sweep 2 "$from_x" "$from_y" "$PX" "$PY" 4 0.02
    e2e_settled_stats
    [ "$OBJECTS" = 2 ] && break
done
e2e_key_up shift
e2e_expect_counts 2 0 "Shift + middle swept over (20, 40), (25, 40) and (45, 40)"
colours_at 60 25
((RED > 20)) || e2e_fail "the sweep removed the particle at (60, 25) it never passed"
colours_at 35 2.5
((RED > 20)) || e2e_fail "the sweep removed the particle on the floor it never passed"

e2e_pass
