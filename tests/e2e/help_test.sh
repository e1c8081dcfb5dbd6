#!/usr/bin/env bash
# H and F1 show and hide the help overlay (white text, where the field has
# no white pixel at all), holding H toggles it once, in an empty field and
# in a full one, and Esc and Q end the program with exit status 0.
# Usage: BRENNIC_MAKE_SCENE=path/to/brennic_make_scene help_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
shot="$E2E_DIR/shot.png"

# help_is shown|hidden: a new screenshot of the window shows the help (many
# white pixels), or no white pixel at all; sets WHITE to their number.
help_is() {
    e2e_window_shot "$shot"
    WHITE=$(e2e_count_colour "$shot" FFFFFF 0 0 "$WIN_W" "$WIN_H")
    if [ "$1" = shown ]; then ((WHITE > 1000)); else ((WHITE == 0)); fi
}

# expect_help shown|hidden WHAT: the window comes to show it within the
# deadline (a busy program draws its next frame late), and still does once a
# statistics title has been written after that: a toggle taken late, from key
# events still queued, would show there.
expect_help() {
    e2e_until help_is "$1" ||
        e2e_fail "$2: the help is not $1 within $E2E_WAIT_S s ($WHITE white pixels)"
    e2e_fresh_stats 1 30
    help_is "$1" || e2e_fail "$2: the help was $1, a title later it is not ($WHITE white pixels)"
}

e2e_launch --focus "$program" "$E2E_DIR"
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
e2e_wait_exit 10
[ "$EXIT_STATUS" = 0 ] || e2e_fail "Esc ended the program with status $EXIT_STATUS"
[ ! -s "$E2E_ERR" ] || e2e_fail "standard error after Esc: $(head -c 200 "$E2E_ERR")"

e2e_launch --focus "$program" "$E2E_DIR"
e2e_key q
e2e_wait_exit 10
[ "$EXIT_STATUS" = 0 ] || e2e_fail "Q ended the program with status $EXIT_STATUS"

# Held in a full scene, whose frames take tens of ms: the program reads the
# key's repeats late, often after the key has come up, and each hold must
# still toggle the help once.
[ -x "${BRENNIC_MAKE_SCENE:-}" ] || e2e_fail "BRENNIC_MAKE_SCENE must name the scene tool"
scene=$E2E_DIR/pile.scene
"$BRENNIC_MAKE_SCENE" pile 10000 "$scene" 300 >/dev/null || e2e_fail "the scene tool failed"
e2e_launch -t 30 --focus "$program" "$E2E_DIR" "$scene"
for hold in 1 2 3 4 5 6; do
    e2e_key_down h
    sleep 1.2
    e2e_key_up h
    if ((hold % 2 == 1)); then
        expect_help shown "in the full scene, after hold $hold of H"
    else
        expect_help hidden "in the full scene, after hold $hold of H"
    fi
done
e2e_key q
e2e_wait_exit 10
[ "$EXIT_STATUS" = 0 ] || e2e_fail "Q ended the full scene's program with status $EXIT_STATUS"
e2e_pass
