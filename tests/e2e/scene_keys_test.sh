#!/usr/bin/env bash
# The scene file and screenshot keys in the real window: a demo scene paused,
# S saves it, C clears, L loads it back with the same counts and the same
# picture, Z and Y undo and redo the load, P writes the window as a PNG of its
# size with the picture shown, and only one. Each prints one line on standard
# output.
# Usage: scene_keys_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
work=$E2E_DIR/work
mkdir -p "$work"
e2e_launch --focus "$program" "$work"

# out_line N: line N of standard output (the banner takes lines 1 ... 6).
out_line() {
    sed -n "${1}p" "$E2E_OUT"
}

# out_lines_at_least N: standard output holds N lines or more.
out_lines_at_least() {
    [ "$(wc -l <"$E2E_OUT")" -ge "$1" ]
}

# wait_out_lines N: waits until standard output holds N lines.
wait_out_lines() {
    e2e_until out_lines_at_least "$1" ||
        e2e_fail "standard output holds $(wc -l <"$E2E_OUT") lines, expected $1: $(tail -n 3 "$E2E_OUT")"
}

# The hanging net, frozen so that its picture stays put.
e2e_key 1
e2e_key space
e2e_stats_until '((PPS == 0))' || e2e_fail "paused, the title shows PPS $PPS"
e2e_fresh_stats
[ "$PPS" = 0 ] || e2e_fail "paused, a title later the title shows PPS $PPS"
objects=$OBJECTS joints=$JOINTS
((objects > 20 && joints > 20)) || e2e_fail "demo scene 1 shows Objects $objects Joints $joints"
e2e_window_shot "$E2E_DIR/before.png"
before=$(e2e_pixels_digest "$E2E_DIR/before.png")

# --- S writes the scene file ---------------------------------------------------
e2e_key s
wait_out_lines 7
[ "$(out_line 7)" = "Saved scene brennic-scene.txt: $objects particles, $joints joints" ] ||
    e2e_fail "after S, standard output line 7 is '$(out_line 7)'"
[ -f "$work/brennic-scene.txt" ] || e2e_fail "S wrote no brennic-scene.txt in the working folder"
[ "$(head -n 1 "$work/brennic-scene.txt")" = "brennic-scene 1" ] ||
    e2e_fail "the scene file starts '$(head -n 1 "$work/brennic-scene.txt")'"

# --- C clears, L loads it back: the same counts and the same picture -----------
e2e_key c
e2e_expect_counts 0 0 "C after the save"
e2e_key l
wait_out_lines 8
[ "$(out_line 8)" = "Loaded scene brennic-scene.txt: $objects particles, $joints joints" ] ||
    e2e_fail "after L, standard output line 8 is '$(out_line 8)'"
e2e_expect_counts "$objects" "$joints" "L after C"
# looks_as_saved: a new screenshot of the window has the saved picture's pixels.
looks_as_saved() {
    e2e_window_shot "$E2E_DIR/after.png"
    [ "$(e2e_pixels_digest "$E2E_DIR/after.png")" = "$before" ]
}
e2e_until looks_as_saved ||
    e2e_fail "the loaded scene looks different from the saved one (before.png, after.png)"

# --- a load is one undo step ---------------------------------------------------
e2e_key z
e2e_expect_counts 0 0 "Z after L: back to the cleared field"
e2e_key y
e2e_expect_counts "$objects" "$joints" "Y after Z: the loaded scene again"

# --- P writes the window as shown ----------------------------------------------
e2e_key p
wait_out_lines 9
line=$(out_line 9)
[[ $line =~ ^Saved\ screenshot\ (brennic-[0-9]{8}-[0-9]{6}\.png):\ 800\ x\ 600\ pixels$ ]] ||
    e2e_fail "after P, standard output line 9 is '$line'"
png=$work/${BASH_REMATCH[1]}
[ -f "$png" ] || e2e_fail "P wrote no $png"
size=$(/usr/bin/identify -format '%w x %h' "$png") || e2e_fail "ImageMagick cannot read $png"
[ "$size" = "800 x 600" ] || e2e_fail "the screenshot is $size, expected 800 x 600"
[ "$(e2e_pixels_digest "$png")" = "$before" ] ||
    e2e_fail "the screenshot's pixels differ from the window's ($png, before.png)"
# One P, one shot: frames drawn since (two titles' worth) wrote no more.
e2e_fresh_stats 2
[ "$(wc -l <"$E2E_OUT")" = 9 ] || e2e_fail "after P, standard output ends: $(tail -n 3 "$E2E_OUT")"
shots=$(find "$work" -name '*.png' | wc -l)
[ "$shots" = 1 ] || e2e_fail "one P wrote $shots PNG files"
[ ! -s "$E2E_ERR" ] || e2e_fail "standard error is not empty: $(head -n 3 "$E2E_ERR")"

e2e_pass
