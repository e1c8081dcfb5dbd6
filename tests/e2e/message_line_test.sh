#!/usr/bin/env bash
# The message line in the real window: S prints its line on standard output
# as before and shows it in white at the window's bottom, where nothing is
# drawn before and again a few seconds after; a save that fails shows its
# reason in orange as well as on standard error.
# Usage: message_line_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
# The defaults, whatever the example config.ini beside the program turns on.
e2e_program_with_config "$program" defaults ""
program=$E2E_PROGRAM_COPY
e2e_start_xvfb
shot="$E2E_DIR/shot.png"
band=40  # pixels at the window's bottom where the message shows

# band_pixels HEX...: pixels of these colours in the bottom band of a new screenshot.
band_pixels() {
    local n=0 hex
    e2e_window_shot "$shot"
    for hex in "$@"; do
        n=$((n + $(e2e_count_colour "$shot" "$hex" 0 $((WIN_H - band)) "$WIN_W" "$band")))
    done
    echo "$n"
}

# wait_band MIN|none WHAT HEX...: waits until the band holds more than MIN
# pixels of the colours, or (none) not one.
wait_band() {
    local want=$1 what=$2 deadline=$((SECONDS + 12)) n
    shift 2
    while :; do
        n=$(band_pixels "$@")
        if [ "$want" = none ]; then
            [ "$n" = 0 ] && return 0
        elif ((n > want)); then
            return 0
        fi
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$what: $n pixels of $* at the bottom"
        sleep 0.1
    done
}

work=$E2E_DIR/work
mkdir -p "$work"
e2e_launch "$program" "$work"
e2e_window_size
e2e_focus
wait_band none "before any key" FFFFFF
e2e_key s
e2e_wait_line "$E2E_OUT" "Saved scene brennic-scene.txt: 0 particles, 0 joints"
wait_band 100 "after S" FFFFFF
# About three seconds later it is gone: nothing is drawn while no message is due.
wait_band none "a while after S" FFFFFF

# A scene file in a folder that does not exist: the save fails.
e2e_stop_program
e2e_launch "$program" "$work" "$E2E_DIR/no-such-folder/scene.txt"
e2e_window_size
e2e_focus
e2e_key s
deadline=$((SECONDS + 10))
until grep -q "^Could not save scene $E2E_DIR/no-such-folder/scene.txt: " "$E2E_ERR"; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "no failed save on standard error: $(tail -n 2 "$E2E_ERR")"
    sleep 0.05
done
wait_band 100 "after a failed S" FF8C19 FF8C1A
[ "$(band_pixels FFFFFF)" = 0 ] || e2e_fail "the failed save's message is not orange alone"
e2e_pass
