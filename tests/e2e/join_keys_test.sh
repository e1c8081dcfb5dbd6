#!/usr/bin/env bash
# B and J in the real window: B switches to loose painting, so a Shift sweep
# lays particles without a joint; J over one particle marks it (a yellow
# ring), J over another joins the two (the title's joint count rises by one),
# and J again over the same two is refused, in orange in the window and on
# standard error. Each says so on the console.
# Usage: join_keys_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
e2e_launch --focus "$program" "$E2E_DIR"
shot="$E2E_DIR/shot.png"

# wait_colour HEX X Y RADIUS WHAT: waits until pixels of colour HEX show near (X, Y).
wait_colour() {
    local deadline=$((SECONDS + 10)) n
    while :; do
        e2e_window_shot "$shot"
        n=$(e2e_count_near "$shot" "$1" "$2" "$3" "$4")
        ((n > 0)) && return 0
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$5: no $1 pixel near $2 $3"
        sleep 0.1
    done
}

# --- B, then a sweep: loose particles ---------------------------------------
e2e_key b
e2e_wait_line "$E2E_OUT" "Painting loose particles, without joints"
e2e_key_down shift
e2e_px 10 40
x1=$PX y1=$PY
e2e_px 70 40
e2e_sweep 3 "$x1" "$y1" "$PX" "$PY" 6 0.03
e2e_key_up shift
e2e_settled_stats
((OBJECTS >= 8)) || e2e_fail "the loose sweep laid only $OBJECTS particles"
[ "$JOINTS" = 0 ] || e2e_fail "the loose sweep made $JOINTS joints"
e2e_log "loose sweep: Objects $OBJECTS Joints $JOINTS"

# --- two fixed particles, J on each: one joint ------------------------------
e2e_key c
e2e_expect_counts 0 0 "C after the sweep"
e2e_key_down shift
e2e_px 30 30
ax=$PX ay=$PY
e2e_click 1 "$ax" "$ay" 0.2
e2e_px 45 30
bx=$PX by=$PY
e2e_click 1 "$bx" "$by" 0.2
e2e_key_up shift
e2e_expect_counts 2 0 "two fixed loose particles"

xdotool mousemove "$ax" "$ay"
sleep "$E2E_STEP_S"
e2e_key j
e2e_wait_line "$E2E_OUT" "Particle 0 marked; J over another joins them"
wait_colour FFFF00 "$ax" "$ay" 30 "the marked particle's ring"
xdotool mousemove "$bx" "$by"
sleep "$E2E_STEP_S"
e2e_key j
e2e_wait_line "$E2E_OUT" "Joined particles 0 and 1"
e2e_expect_counts 2 1 "J, J"

# --- the same two again: refused, in orange --------------------------------
xdotool mousemove "$bx" "$by"
sleep "$E2E_STEP_S"
e2e_key j
xdotool mousemove "$ax" "$ay"
sleep "$E2E_STEP_S"
e2e_key j
e2e_wait_line "$E2E_ERR" "Could not join particles 1 and 0: they are joined already"
e2e_window_size
deadline=$((SECONDS + 10))
while :; do
    e2e_window_shot "$shot"
    orange=$(($(e2e_count_colour "$shot" FF8C19 0 $((WIN_H - 60)) "$WIN_W" 60) +
        $(e2e_count_colour "$shot" FF8C1A 0 $((WIN_H - 60)) "$WIN_W" 60)))
    ((orange > 30)) && break
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the refusal shows no orange message ($orange pixels)"
    sleep 0.1
done
e2e_expect_counts 2 1 "the refused join"
e2e_pass
