#!/usr/bin/env bash
# With [edit] hold=1 each right click flips the particle under it exactly
# once, however long the button is held: six clicks of 0.02 to 0.8 s switch
# a particle on the floor (where it rests, moving or fixed) six times.
# Usage: hold_flip_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
e2e_program_with_config "$program" hold '[edit]\nhold=1\n'
e2e_launch "$E2E_PROGRAM_COPY" "$E2E_DIR"

# Laid at y = 1, a particle starts on the floor: its centre at y = radius + 1,
# between 2 and 3, so y = 2.5 is inside it.
e2e_key_down shift
e2e_px 40 1
e2e_click 1 "$PX" "$PY"
e2e_key_up shift
e2e_expect_counts 1 0 "a fixed particle laid on the floor"
e2e_colours_at 40 2.5
((RED > 20 && GREEN == 0)) || e2e_fail "no fixed particle on the floor at x = 40"

e2e_px 40 2.5
click_x=$PX click_y=$PY
moving=0
for hold_s in 0.02 0.3 0.05 0.8 0.1 0.5; do
    e2e_click 3 "$click_x" "$click_y" "$hold_s"
    moving=$((1 - moving))
    # A frame or two after the release; under load it may take longer.
    for _ in $(seq 20); do
        sleep 0.1
        e2e_colours_at 40 2.5
        if ((moving)); then ((GREEN > 20 && RED == 0)) && break; else ((RED > 20 && GREEN == 0)) && break; fi
    done
    if ((moving)); then
        ((GREEN > 20 && RED == 0)) || e2e_fail "a right click held ${hold_s} s did not make the particle moving"
    else
        ((RED > 20 && GREEN == 0)) || e2e_fail "a right click held ${hold_s} s did not make the particle fixed"
    fi
    e2e_log "right click held ${hold_s} s: one flip"
done
e2e_expect_counts 1 0 "six right clicks"
e2e_pass
