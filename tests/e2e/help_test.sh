#!/usr/bin/env bash
# H and F1 show and hide the help overlay (white text, where the empty field
# has no white pixel at all), holding H toggles it once, and Esc and Q end
# the program with exit status 0.
# Usage: help_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
shot="$E2E_DIR/shot.png"

# white_pixels: white pixels in a new screenshot of the window.
white_pixels() {
    e2e_window_shot "$shot"
    e2e_count_colour "$shot" FFFFFF 0 0 "$WIN_W" "$WIN_H"
}

# expect_help shown|hidden WHAT
expect_help() {
    local white
    white=$(white_pixels)
    if [ "$1" = shown ]; then
        ((white > 1000)) || e2e_fail "$2: the help is not shown ($white white pixels)"
    else
        [ "$white" = 0 ] || e2e_fail "$2: the help is still shown ($white white pixels)"
    fi
}

e2e_start_program "$program" "$E2E_DIR"
e2e_find_window '^<<<'
e2e_wait_title "$E2E_STATS_RE" 10
e2e_focus
expect_help hidden "at start"
e2e_key h
expect_help shown "after H"
e2e_key h
expect_help hidden "after H again"
e2e_key F1
expect_help shown "after F1"
e2e_key shift+h
expect_help hidden "after Shift+H"
# Held through the key repeat's delay: one toggle.
e2e_key_down h
sleep 1.5
e2e_key_up h
expect_help shown "after H held for 1.5 s"
# The title goes on as before with the help shown.
e2e_fresh_stats
e2e_key Escape
e2e_wait_exit 5
[ "$EXIT_STATUS" = 0 ] || e2e_fail "Esc ended the program with status $EXIT_STATUS"
[ ! -s "$E2E_ERR" ] || e2e_fail "standard error after Esc: $(head -c 200 "$E2E_ERR")"

e2e_start_program "$program" "$E2E_DIR"
e2e_find_window '^<<<'
e2e_wait_title "$E2E_STATS_RE" 10
e2e_focus
e2e_key q
e2e_wait_exit 5
[ "$EXIT_STATUS" = 0 ] || e2e_fail "Q ended the program with status $EXIT_STATUS"
e2e_pass
