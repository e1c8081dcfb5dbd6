#!/usr/bin/env bash
# Paints a scene in the real program under a private Xvfb and saves the window
# as PNG: chains hanging from a row of fixed particles, and a pile on the floor.
#   scripts/screenshot.sh [PROGRAM] [OUTPUT]
# PROGRAM defaults to build/brennic, OUTPUT to docs/screenshot.png (both under
# the repository). Builds nothing; needs Xvfb, xdotool, xwd and ImageMagick
# (scripts/deps.sh test installs them). The program runs with the default
# settings, whatever config.ini lies beside it.
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/brennic}
output=${2:-$root/docs/screenshot.png}
source "$root/tests/e2e/lib.sh"

program=$(e2e_program_arg "$program")
mkdir -p "$(dirname "$output")"
mkdir -p "$E2E_DIR/bin"
cp "$program" "$E2E_DIR/bin/brennic"

e2e_start_xvfb
e2e_launch "$E2E_DIR/bin/brennic" "$E2E_DIR"

# sweep_field BUTTON FX1 FY1 FX2 FY2 [STEP_PX] [PAUSE_S]: e2e_sweep between field points.
sweep_field() {
    local x1 y1
    e2e_px "$2" "$3"
    x1=$PX y1=$PY
    e2e_px "$4" "$5"
    e2e_sweep "$1" "$x1" "$y1" "$PX" "$PY" "${6:-8}" "${7:-0.02}"
}

# A bar of fixed particles high up in the left two thirds of the field.
e2e_key_down shift
sweep_field 1 8 54 52 54
# Chains: moving particles laid downwards from just under the bar join it
# (and each other) and hang.
for chain in "12 26" "24 18" "36 30" "48 22"; do
    read -r x bottom <<<"$chain"
    sweep_field 3 "$x" 50 "$x" "$bottom" 6 0.04
done
# A pile: a zigzag of moving particles on the right that falls to the floor.
for y in 40 34 28 22; do
    sweep_field 3 60 "$y" 78 "$y" 8 0.02
    sweep_field 3 78 $((y - 3)) 60 $((y - 3)) 8 0.02
done
e2e_key_up shift

sleep 6
e2e_require_alive "before the screenshot"
e2e_screenshot "$E2E_DIR/screen.png"
e2e_window_size
/usr/bin/convert "$E2E_DIR/screen.png" -crop "${WIN_W}x${WIN_H}+0+0" +repage "$output" ||
    e2e_fail "could not write $output"
e2e_fresh_stats
e2e_log "wrote $output: $OBJECTS particles, $JOINTS joints"
e2e_pass "done"
