#!/usr/bin/env bash
# The settings panel's files: Save As writes the scene named in the field
# (a folder's name is refused with a message, nothing written) and makes it
# the scene file of S and L; the list shows it and Open loads it; Save
# settings writes the user's config.ini in place, its comments kept, and the
# next start runs with what it wrote.
# Usage: panel_files_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb

# The panel's layout in the 800 x 600 window (its widgets stand in a fixed
# order): the headers of the Scene files and Settings file sections, closed
# at start; with Scene files opened, the file name field, Save As, Open and
# the first row of the scene list; with all but Settings closed, its max_fps
# slider; with Settings file opened, Save settings.
SCENE_FILES_Y=108 SETTINGS_FILE_Y=131 HEADER_X=100
NAME_X=100 NAME_Y=149
SAVE_AS_X=233 OPEN_X=289 BUTTONS_Y=149
FIRST_SCENE_X=100 FIRST_SCENE_Y=169
FPS_SLIDER_X=80 FPS_SLIDER_Y=292
SAVE_SETTINGS_X=57 SAVE_SETTINGS_Y=154

# The program alone in a folder, so no config.ini beside it is read first.
mkdir -p "$E2E_DIR/bin" "$E2E_DIR/work/sub" "$XDG_CONFIG_HOME/brennic"
cp "$program" "$E2E_DIR/bin/brennic"
user_ini="$XDG_CONFIG_HOME/brennic/config.ini"
printf '; mine\n[graph] max_fps=300 ;note\n[phys]\nfield_w=80\n' >"$user_ini"
work="$E2E_DIR/work"

# wait_line FILE TEXT WHAT: polls until a line of FILE holds TEXT.
wait_line() {
    local deadline=$((SECONDS + 10))
    until grep -qF -- "$2" "$1"; do
        e2e_require_alive "while waiting: $3"
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$3: no line '$2' in $(basename "$1")"
        sleep 0.1
    done
}

# panel_click X Y: a left click on the panel, and a title later, so frames
# have seen it (a section it opens is laid out) before the next one comes.
panel_click() {
    e2e_click 1 "$1" "$2"
    e2e_fresh_stats
}

# type_name TEXT: the name field emptied and TEXT typed in.
type_name() {
    panel_click "$NAME_X" "$NAME_Y"
    e2e_key ctrl+a BackSpace
    [ -z "$1" ] || xdotool type --delay 40 "$1"
    sleep "$E2E_STEP_S"
}

start() {
    e2e_launch --focus "$E2E_DIR/bin/brennic" "$work"
}

start
e2e_shift_click_until 1 600 300 1 "one Shift+left click"
e2e_key Tab
panel_click "$HEADER_X" "$SCENE_FILES_Y"

type_name sub
panel_click "$SAVE_AS_X" "$BUTTONS_Y"
wait_line "$E2E_ERR" "Could not save scene: sub is a folder" "Save As into a folder's name"
type_name ""
panel_click "$SAVE_AS_X" "$BUTTONS_Y"
wait_line "$E2E_ERR" "Could not save scene: no file name given" "Save As with no name"
[ -z "$(ls -A "$work/sub")" ] && [ "$(ls "$work")" = sub ] || e2e_fail "a refused Save As wrote: $(ls -R "$work")"

type_name two.scene
panel_click "$SAVE_AS_X" "$BUTTONS_Y"
wait_line "$E2E_OUT" "Saved scene two.scene: 1 particles, 0 joints" "Save As two.scene"
[ "$(head -n 1 "$work/two.scene")" = "brennic-scene 1" ] || e2e_fail "two.scene is no scene file"

# Cleared, then opened from the list: the particle is back.
xdotool mousemove 600 500
e2e_key c
e2e_expect_counts 0 0 "after C"
type_name ""
panel_click "$FIRST_SCENE_X" "$FIRST_SCENE_Y"
panel_click "$OPEN_X" "$BUTTONS_Y"
wait_line "$E2E_OUT" "Loaded scene two.scene: 1 particles, 0 joints" "Open from the list"
e2e_expect_counts 1 0 "after Open"
# S now writes the scene Save As named.
xdotool mousemove 600 500
e2e_key s
deadline=$((SECONDS + 10))
until [ "$(grep -c 'Saved scene two.scene: 1 particles' "$E2E_OUT")" = 2 ]; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "S after Save As did not write two.scene"
    sleep 0.1
done
[ ! -e "$work/brennic-scene.txt" ] || e2e_fail "S wrote the old scene file"

# max_fps typed in, saved into the user's file, read at the next start.
panel_click "$HEADER_X" "$SCENE_FILES_Y"
e2e_key_down ctrl
panel_click "$FPS_SLIDER_X" "$FPS_SLIDER_Y"
e2e_key_up ctrl
e2e_key 1 2 0 Return
panel_click "$HEADER_X" "$SETTINGS_FILE_Y"
panel_click "$SAVE_SETTINGS_X" "$SAVE_SETTINGS_Y"
wait_line "$E2E_OUT" "Saved settings $user_ini" "Save settings"
# Changed in place, the comments where they were, missing keys in their section.
[ "$(head -n 2 "$user_ini")" = "$(printf '; mine\n[graph] max_fps=120 ;note')" ] ||
    e2e_fail "the user's config.ini lost its comments or order: $(head -c 300 "$user_ini")"
sed -n '/^\[phys\]$/,$p' "$user_ini" | grep -qx 'phys_g=100' && grep -qx 'window_w=800' "$user_ini" ||
    e2e_fail "the user's config.ini lacks keys: $(cat "$user_ini")"
others=$(grep -v 'Could not save scene' "$E2E_ERR" || true)
[ -z "$others" ] || e2e_fail "standard error: $(head -c 300 <<<"$others")"
e2e_stop_program

start
e2e_check_rate 120 "the start after Save settings"
[ ! -s "$E2E_ERR" ] || e2e_fail "standard error at the new start: $(head -c 300 "$E2E_ERR")"
e2e_pass
