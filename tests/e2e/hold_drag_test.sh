#!/usr/bin/env bash
# A fast drag, 40 pixels a motion event (twice a particle's diameter at most):
# with [edit] hold=1 the particle goes all the way to the release point;
# without an [edit] section it stays where the press was, left behind by
# the first motion as before. Fixed particles, so nothing but the drag moves
# them.
# Usage: hold_drag_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
e2e_program_with_config "$program" hold '[edit]\nhold=1\n'
hold_program=$E2E_PROGRAM_COPY

# fast_drag PROGRAM: a fixed particle laid at (20, 40), dragged fast to (60, 25).
fast_drag() {
    local from_x from_y
    e2e_launch "$1" "$E2E_DIR"
    e2e_key_down shift
    e2e_px 20 40
    e2e_click 1 "$PX" "$PY"
    e2e_key_up shift
    e2e_expect_counts 1 0 "a fixed particle laid at (20, 40)"
    from_x=$PX from_y=$PY
    e2e_px 60 25
    e2e_sweep 1 "$from_x" "$from_y" "$PX" "$PY" 40 0.01
    sleep 0.3
}

# expect_particle WHAT AT_X AT_Y GONE_X GONE_Y: the particle is drawn at
# (AT_X, AT_Y) and not at (GONE_X, GONE_Y), and still alone.
expect_particle() {
    e2e_colours_at "$2" "$3"
    ((RED > 20)) || e2e_fail "$1: the particle is not at ($2, $3)"
    e2e_colours_at "$4" "$5"
    [ "$RED" = 0 ] || e2e_fail "$1: a particle is drawn at ($4, $5)"
    e2e_expect_counts 1 0 "$1: the drag"
}

fast_drag "$hold_program"
expect_particle "hold=1" 60 25 20 40
e2e_log "hold=1: the fast drag carried its particle to the release point"
e2e_stop_program

fast_drag "$program"
expect_particle "no [edit] section" 20 40 60 25
e2e_pass "no [edit] section: the fast drag left its particle behind at the press"
