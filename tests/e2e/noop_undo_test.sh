#!/usr/bin/env bash
# A stroke that changes nothing takes no undo step: after a particle is laid,
# right, middle and left strokes over the empty field leave Z to undo the
# laying. With the defaults (no [edit] section) and with [edit] hold=1.
# Usage: noop_undo_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
e2e_program_with_config "$program" hold '[edit]\nhold=1\n'

for run in "$program" "$E2E_PROGRAM_COPY"; do
    e2e_launch --focus "$run" "$E2E_DIR"
    e2e_key_down shift
    e2e_px 40 40
    e2e_click 1 "$PX" "$PY"
    e2e_key_up shift
    e2e_expect_counts 1 0 "a particle laid at (40, 40)"
    # Clicks and a sweep with each button, far from it.
    for button in 3 2 1; do
        e2e_px 10 10
        e2e_click "$button" "$PX" "$PY"
        x1=$PX y1=$PY
        e2e_px 30 10
        e2e_sweep "$button" "$x1" "$y1" "$PX" "$PY" 10 0.02
    done
    e2e_key z
    e2e_expect_counts 0 0 "Z after strokes that changed nothing ($(basename "$(dirname "$run")"))"
    e2e_key y
    e2e_expect_counts 1 0 "Y"
    e2e_stop_program
done
e2e_pass
