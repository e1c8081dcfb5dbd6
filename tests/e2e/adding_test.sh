#!/usr/bin/env bash
# Adding and deleting with Shift, and the suspension of editing by Ctrl or Alt,
# in the real window under Xvfb, seen through the title and screenshots.
# Usage: adding_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
e2e_launch "$program" "$E2E_DIR"
e2e_window_size
[ "$WIN_W" = 800 ] && [ "$WIN_H" = 600 ] || e2e_fail "window is ${WIN_W}x${WIN_H}, expected 800x600"
shot="$E2E_DIR/shot.png"

# trail_drawn: a new screenshot shows the moving trail (green outlines, blue
# joints) and no fixed particle; sets GREEN, BLUE and RED to their pixels.
trail_drawn() {
    e2e_screenshot "$shot"
    GREEN=$(e2e_count_colour "$shot" 00FF00 0 0 800 600)
    BLUE=$(e2e_count_colour "$shot" 0000FF 0 0 800 600)
    RED=$(e2e_count_colour "$shot" FF0000 0 0 800 600)
    [ "$RED" = 0 ] || e2e_fail "Shift + right made fixed particles: $RED red pixels"
    ((GREEN > 300 && BLUE > 50))
}

# --- Shift + right button: a trail of moving particles with joints ----------
e2e_key_down shift
e2e_sweep 3 80 150 720 150
e2e_until trail_drawn || e2e_fail "after Shift + right sweep: $GREEN green and $BLUE blue pixels"
e2e_key_up shift
green=$GREEN blue=$BLUE
e2e_settled_stats
((OBJECTS >= 10 && JOINTS >= OBJECTS / 2)) ||
    e2e_fail "Shift + right sweep over 640 pixels gave Objects $OBJECTS Joints $JOINTS"
moving=$OBJECTS
moving_joints=$JOINTS
e2e_log "moving trail: Objects $OBJECTS Joints $JOINTS, $green green $blue blue pixels"

# They fall and come to rest on the floor: every green pixel comes to lie in
# the bottom third of the window. (Where frames come slower than the step rate
# the world runs slower than real time, hence the long deadline.)
# on_floor: sets TOTAL and LOW to the green pixels in a new screenshot, all
# and in the bottom third.
on_floor() {
    e2e_screenshot "$shot"
    TOTAL=$(e2e_count_colour "$shot" 00FF00 0 0 800 600)
    LOW=$(e2e_count_colour "$shot" 00FF00 0 400 800 200)
    ((TOTAL > 300 && LOW == TOTAL))
}
fall_start=$SECONDS
e2e_until -t 60 on_floor ||
    e2e_fail "after 60 s, $LOW of $TOTAL green pixels lie in the bottom third of the window"
e2e_log "the trail lies on the floor after $((SECONDS - fall_start)) s"
e2e_expect_counts "$moving" "$moving_joints" "the fallen trail"

# --- Shift + left button: fixed particles stay where they were laid ---------
e2e_key_down shift
e2e_sweep 1 100 100 700 100
e2e_key_up shift
e2e_settled_stats
fixed=$((OBJECTS - moving))
((fixed >= 10 && JOINTS > moving_joints)) ||
    e2e_fail "Shift + left sweep added $fixed particles, Joints $moving_joints -> $JOINTS"
# row_drawn: a new screenshot shows the fixed row, and red nowhere else.
row_drawn() {
    e2e_screenshot "$E2E_DIR/fixed_a.png"
    band_a=$(e2e_count_colour "$E2E_DIR/fixed_a.png" FF0000 70 75 660 50)
    all_a=$(e2e_count_colour "$E2E_DIR/fixed_a.png" FF0000 0 0 800 600)
    ((band_a > 300 && band_a == all_a))
}
e2e_until row_drawn || e2e_fail "fixed row: $band_a red pixels along the sweep of $all_a in the window"
sleep 2
e2e_screenshot "$E2E_DIR/fixed_b.png"
band_b=$(e2e_count_colour "$E2E_DIR/fixed_b.png" FF0000 70 75 660 50)
[ "$band_b" = "$band_a" ] || e2e_fail "the fixed row changed: $band_a red pixels, 2 s later $band_b"
objects=$OBJECTS
joints=$JOINTS
e2e_log "fixed row: $fixed particles, Objects $objects Joints $joints"

# --- Ctrl or Alt without Shift: no button edits anything --------------------
# Over the fixed row, middle would cut joints, left would drag, right would
# flip particles to moving (and they would fall).
for mod in ctrl alt; do
    e2e_key_down "$mod"
    e2e_sweep 2 100 100 700 100
    e2e_sweep 3 700 100 100 100
    e2e_sweep 1 400 100 400 300
    e2e_key_up "$mod"
    e2e_expect_counts "$objects" "$joints" "$mod held with each button over the fixed row"
    e2e_screenshot "$shot"
    band=$(e2e_count_colour "$shot" FF0000 70 75 660 50)
    green_band=$(e2e_count_colour "$shot" 00FF00 0 0 800 300)
    [ "$band" = "$band_a" ] && [ "$green_band" = 0 ] ||
        e2e_fail "$mod held: the fixed row changed ($band_a -> $band red pixels, $green_band green above)"
done
e2e_log "Ctrl and Alt: nothing edited"

# Shift decides alone: with Ctrl held as well, Shift + right still adds.
e2e_key_down ctrl
e2e_key_down shift
e2e_sweep 3 200 250 600 250
e2e_key_up shift
e2e_key_up ctrl
e2e_stats_until '((OBJECTS > objects))' || e2e_fail "Shift + Ctrl + right added nothing (Objects $OBJECTS)"
sleep 3

# --- Shift + middle button deletes the particles it passes over -------------
e2e_settled_stats
before=$OBJECTS
before_joints=$JOINTS
e2e_key_down shift
e2e_sweep 2 20 560 780 560 6 0.02
e2e_sweep 2 780 590 20 590 6 0.02
e2e_key_up shift
e2e_stats_until '((OBJECTS < before && JOINTS < before_joints))' ||
    e2e_fail "Shift + middle over the pile: Objects $before -> $OBJECTS, Joints $before_joints -> $JOINTS"
e2e_screenshot "$shot"
band=$(e2e_count_colour "$shot" FF0000 70 75 660 50)
[ "$band" = "$band_a" ] || e2e_fail "deleting on the floor changed the fixed row"
e2e_log "Shift + middle: Objects $before -> $OBJECTS, Joints $before_joints -> $JOINTS"

# --- a joint runs straight from centre to centre ------------------------------
# Two fixed particles laid on a diagonal, 4 units apart each way (5.7 < 7),
# above the pile: the blue line passes their midpoint, and not the corner
# point below it that a line bent along either axis would pass.
e2e_key_down shift
e2e_px 20 35
e2e_click 1 "$PX" "$PY"
e2e_px 24 39
e2e_click 1 "$PX" "$PY"
e2e_key_up shift
# joint_straight: a new screenshot shows blue at the joint's midpoint and
# at neither corner.
joint_straight() {
    e2e_screenshot "$shot"
    e2e_px 22 37
    mid=$(e2e_count_near "$shot" 0000FF "$PX" "$PY" 2)
    e2e_px 22 35
    corner_low=$(e2e_count_near "$shot" 0000FF "$PX" "$PY" 2)
    e2e_px 22 39
    corner_high=$(e2e_count_near "$shot" 0000FF "$PX" "$PY" 2)
    ((mid > 0 && corner_low == 0 && corner_high == 0))
}
e2e_until joint_straight ||
    e2e_fail "diagonal joint: $mid blue pixels at its midpoint, $corner_low and $corner_high off it"
e2e_log "diagonal joint: blue at the midpoint only"

e2e_pass
