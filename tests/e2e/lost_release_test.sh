#!/usr/bin/env bash
# A button release the window never sees: pressed over the window, the window
# unmapped (the pointer grab goes with it), released, mapped again. The
# program must not go on treating the button as held: Shift alone then adds
# nothing. Checked for the left and the right button.
# Usage: lost_release_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
e2e_launch "$program" "$E2E_DIR"

for button in 1 3; do
    e2e_px 40 30
    xdotool mousemove "$PX" "$PY"
    sleep "$E2E_STEP_S"
    E2E_HELD_BUTTONS+=("$button")
    xdotool mousedown "$button"
    sleep "$E2E_STEP_S"
    xdotool windowunmap "$E2E_WID"
    sleep "$E2E_STEP_S"
    xdotool mouseup "$button"
    e2e_forget_button "$button"
    sleep "$E2E_STEP_S"
    xdotool windowmap "$E2E_WID"
    # Mapped is not drawn: wait for a fresh title from the running loop.
    e2e_fresh_stats
    # With the button's flag still set, Shift would add a particle at the
    # cursor on the first frame it is held.
    e2e_key_down shift
    sleep 0.3
    e2e_key_up shift
    e2e_expect_counts 0 0 "button $button released while the window was unmapped, then Shift"
    e2e_log "button $button: the lost release was noticed"
done

# The program still edits as usual afterwards.
e2e_key_down shift
e2e_px 40 30
e2e_click 1 "$PX" "$PY"
e2e_key_up shift
e2e_expect_counts 1 0 "Shift + left after the lost releases"

e2e_pass
