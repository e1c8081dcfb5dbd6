#!/usr/bin/env bash
# Loads a demo scene in the real program under a private Xvfb, shows the help
# overlay and saves the window as PNG.
#   scripts/screenshot_help.sh [PROGRAM] [OUTPUT]
# PROGRAM defaults to build/brennic, OUTPUT to docs/screenshot-help.png (both
# under the repository). Builds nothing; needs Xvfb, xdotool, xwd and
# ImageMagick (scripts/deps.sh test installs them). The program runs with the
# default settings, whatever config.ini lies beside it.
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/brennic}
output=${2:-$root/docs/screenshot-help.png}
source "$root/tests/e2e/lib.sh"

program=$(e2e_program_arg "$program")
mkdir -p "$(dirname "$output")"
mkdir -p "$E2E_DIR/bin"
cp "$program" "$E2E_DIR/bin/brennic"

e2e_start_xvfb
e2e_launch --focus "$E2E_DIR/bin/brennic" "$E2E_DIR"

# The net, stretched under its own weight, with the help over it once a
# title has given its live line figures.
e2e_key 1
sleep 4
e2e_key h
e2e_fresh_stats 2
sleep 0.3
e2e_require_alive "before the screenshot"
e2e_window_shot "$output"
e2e_log "wrote $output: $OBJECTS particles, $JOINTS joints"
e2e_pass "done"
