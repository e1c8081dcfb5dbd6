#!/usr/bin/env bash
# A load brings its scene's step rate, and its undo and redo take the rate
# with the world: config.ini runs the program at 90 steps a second, L loads
# an empty scene saved at 30, Z goes back to 90 and Y to 30 again.
# Usage: BRENNIC_MAKE_SCENE=path/to/brennic_make_scene load_undo_rate_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
[ -x "${BRENNIC_MAKE_SCENE:-}" ] || e2e_fail "BRENNIC_MAKE_SCENE must name the scene tool"
e2e_start_xvfb
e2e_program_with_config "$program" bin '[graph]\nmax_fps=90\n'
work=$E2E_DIR/work
mkdir -p "$work"
"$BRENNIC_MAKE_SCENE" pile 0 "$work/empty.scene" >/dev/null || e2e_fail "the scene tool failed"
sed 's/^setting max_fps 300$/setting max_fps 30/' "$work/empty.scene" >"$work/slow.scene"
grep -qx 'setting max_fps 30' "$work/slow.scene" || e2e_fail "no max_fps line in the scene"
e2e_launch --focus "$E2E_PROGRAM_COPY" "$work"
e2e_check_rate 90 "config.ini's max_fps 90"

# Put where L reads only now: a scene there at start-up would be opened then.
mv "$work/slow.scene" "$work/brennic-scene.txt"
e2e_key l
e2e_wait_line "$E2E_OUT" "Loaded scene brennic-scene.txt: 0 particles, 0 joints"
e2e_fresh_stats  # the period the key fell in
e2e_check_rate 30 "after L of a scene saved at max_fps 30"
e2e_key z
e2e_fresh_stats
e2e_check_rate 90 "after Z, the load undone"
e2e_key y
e2e_fresh_stats
e2e_check_rate 30 "after Y, the load redone"
[ ! -s "$E2E_ERR" ] || e2e_fail "standard error: $(head -n 3 "$E2E_ERR")"
e2e_pass
