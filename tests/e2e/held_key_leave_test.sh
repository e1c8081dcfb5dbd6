#!/usr/bin/env bash
# A held key stops repeating when the pointer leaves the window, which may
# then miss the key's release: with the history full of demo scenes, Z held
# over the window undoes some, and once the pointer has left, Z held on for
# longer than the rest would take to undo leaves them done. The window keeps
# the focus throughout, so the key's own events still reach it.
# Usage: held_key_leave_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
e2e_launch --focus "$program" "$E2E_DIR"
e2e_window_size
xdotool mousemove $((WIN_W / 2)) $((WIN_H / 2))

# 32 undo steps, as many as the history keeps: demo scenes 1 to 4 eight times.
# Their counts (Objects/Joints) in the default field: 77/142, 50/0, 20/15, 77/66.
for round in 1 2 3 4 5 6 7 8; do e2e_key 1 2 3 4; done
e2e_expect_counts 77 66 "after 32 demo scene keys"

# Held over the window past the repeat delay, then the pointer leaves.
E2E_HELD_KEYS+=(z)
xdotool keydown z sleep 0.8 mousemove $((WIN_W + 50)) $((WIN_H + 50))
# At the program's 25 repeats a second, three more seconds would undo all 32.
sleep 3
e2e_settled_stats
objects=$OBJECTS joints=$JOINTS
[ "$objects/$joints" != 0/0 ] || e2e_fail "Z held with the pointer outside went on undoing to the empty field"
sleep 1
e2e_fresh_stats
[ "$OBJECTS/$JOINTS" = "$objects/$joints" ] ||
    e2e_fail "Z held with the pointer outside went on undoing: $objects/$joints, then $OBJECTS/$JOINTS"
e2e_key_up z
e2e_log "Z stopped at Objects $objects Joints $joints"

# Back over the window, Z repeats again when held, to the empty field.
xdotool mousemove $((WIN_W / 2)) $((WIN_H / 2))
e2e_key_down z
e2e_expect_counts 0 0 "Z held over the window again"
e2e_key_up z
e2e_pass
