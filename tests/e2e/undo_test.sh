#!/usr/bin/env bash
# C clears the field, Z and Y undo and redo it, one mouse stroke is one undo
# step, and each demo key fills the field with its scene. The counts are
# exact: the scenes come out the same with any random radii in the default
# field, and fixed particles stay where they are laid.
# Usage: undo_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
e2e_launch --focus "$program" "$E2E_DIR"
shot="$E2E_DIR/shot.png"

# Particles and joints of demo scenes 1 ... 4 in the default field.
scene_objects=(77 50 20 77)
scene_joints=(142 0 15 66)

# drawn_in_halves FILE: true when particles (red or green) are drawn in both
# the left and the right half of the window, in a new screenshot into FILE.
drawn_in_halves() {
    e2e_window_shot "$1"
    local half=$((WIN_W / 2)) left right
    left=$(($(e2e_count_colour "$1" FF0000 0 0 "$half" "$WIN_H") +
        $(e2e_count_colour "$1" 00FF00 0 0 "$half" "$WIN_H")))
    right=$(($(e2e_count_colour "$1" FF0000 "$half" 0 "$half" "$WIN_H") +
        $(e2e_count_colour "$1" 00FF00 "$half" 0 "$half" "$WIN_H")))
    ((left > 100 && right > 100))
}

# --- each demo key replaces the field with its scene -------------------------
for k in 4 3 2 1; do
    e2e_key "$k"
    e2e_expect_counts "${scene_objects[$((k - 1))]}" "${scene_joints[$((k - 1))]}" "demo key $k"
    e2e_until drawn_in_halves "$shot" || e2e_fail "demo key $k: the scene does not spread over the field"
done

# --- C clears, Z brings it back, Y clears again ------------------------------
e2e_key c
e2e_expect_counts 0 0 "C after demo scene 1"
e2e_key z
e2e_expect_counts 77 142 "Z after C"
e2e_key y
e2e_expect_counts 0 0 "Y after Z"
e2e_key shift+z
e2e_expect_counts 77 142 "Shift+Z after Y"
# Back through the scenes, in the order they were loaded.
e2e_key z
e2e_expect_counts "${scene_objects[1]}" "${scene_joints[1]}" "Z back to demo scene 2"

# --- one stroke, one undo step -----------------------------------------------
e2e_key c
e2e_expect_counts 0 0 "C before the strokes"
# Two strokes of fixed particles, then a third that deletes one of them.
sweep_field() {
    local x1 y1
    e2e_px "$2" "$3"
    x1=$PX y1=$PY
    e2e_px "$4" "$5"
    e2e_sweep "$1" "$x1" "$y1" "$PX" "$PY" 6 0.03
}
e2e_key_down shift
sweep_field 1 10 45 40 45
e2e_key_up shift
e2e_settled_stats
first=$OBJECTS first_joints=$JOINTS
((first >= 5)) || e2e_fail "the first stroke laid only $first particles"
e2e_key_down shift
sweep_field 1 10 25 40 25
e2e_key_up shift
e2e_settled_stats
second=$OBJECTS second_joints=$JOINTS
((second > first)) || e2e_fail "the second stroke laid nothing ($second after $first)"
e2e_key_down shift
e2e_px 10 25
e2e_click 2 "$PX" "$PY" 0.3
e2e_key_up shift
e2e_settled_stats
((OBJECTS == second - 1)) || e2e_fail "Shift + middle click deleted $((second - OBJECTS)) particles, expected 1"
e2e_key z
e2e_expect_counts "$second" "$second_joints" "Z after the delete"
e2e_key z
e2e_expect_counts "$first" "$first_joints" "Z after the second stroke"
e2e_key z
e2e_expect_counts 0 0 "Z after the first stroke"
# One at a time: a press that comes soon after the same key's release, both
# taken late by a busy program, passes for the server's auto-repeat and is
# dropped before the program sees it.
e2e_key y
e2e_expect_counts "$first" "$first_joints" "Y once"
e2e_key y
e2e_expect_counts "$second" "$second_joints" "Y twice"
e2e_pass
