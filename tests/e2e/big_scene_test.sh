#!/usr/bin/env bash
# A full scene of 10,000 particles and 10,000 joints, opened from a scene
# file, where software drawing makes frames far slower than 300 steps a
# second. With the default one step a frame, PPS equals FPS (the world runs
# slow). With steps_per_frame=32, PPS keeps 300 within 5%, unless frames are
# so slow that every one takes its 32 steps (PPS = 32 x FPS), or steps so slow
# that every frame spends its 100 ms of physics: the rules for a busy machine.
# Usage: BRENNIC_MAKE_SCENE=path/to/brennic_make_scene big_scene_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
[ -x "${BRENNIC_MAKE_SCENE:-}" ] || e2e_fail "BRENNIC_MAKE_SCENE must name the scene tool"
e2e_start_xvfb

scene=$E2E_DIR/pile.scene
"$BRENNIC_MAKE_SCENE" pile 10000 "$scene" 300 >/dev/null || e2e_fail "the scene tool failed"
mkdir -p "$E2E_DIR/default" "$E2E_DIR/many"
for d in default many; do cp "$program" "$E2E_DIR/$d/brennic"; done
printf '[graph]\nsteps_per_frame=32\n' >"$E2E_DIR/many/config.ini"

# start DIR: the program of DIR with the scene, once its first statistics show.
start() {
    e2e_launch -t 30 "$E2E_DIR/$1/brennic" "$E2E_DIR/$1" "$scene"
}

# --- the default: one step a frame, PPS equals FPS ---------------------------
start default
good=0
for i in $(seq 8); do
    e2e_fresh_stats 1 30
    [ "$OBJECTS" = 10000 ] && [ "$JOINTS" = 10000 ] ||
        e2e_fail "default: the scene shows Objects $OBJECTS Joints $JOINTS"
    ((PPS <= FPS)) || e2e_fail "default: PPS $PPS above FPS $FPS"
    ((FPS < 290)) || e2e_fail "default: FPS $FPS; this test needs frames slower than the steps"
    if ((PPS >= FPS - 2)); then
        good=$((good + 1))
        ((good == 2)) && break
    fi
done
((good == 2)) || e2e_fail "default: PPS never equal to FPS (last PPS $PPS, FPS $FPS)"
e2e_log "default: PPS $PPS at FPS $FPS"
e2e_stop_program

# --- steps_per_frame=32: real time, or 32 steps in every frame ---------------
start many
result=""
# A title's period is a second and the rest of the frame that ends it, less
# what the period before carried over; under load its frames are long. Its
# length is read from the title's own figures: FPS frames of Render ms each and
# PPS steps of Phys ms each, the time the program measured in it.
e2e_fresh_stats 1 30
for i in $(seq 12); do
    e2e_fresh_stats 1 30
    period_ms=$(awk -v f="$FPS" -v r="$RENDER_MS" -v p="$PPS" -v s="$PHYS_MS" \
        'BEGIN { printf "%d\n", f * r + p * s + 0.5 }')
    # No frame takes more than 32 steps; the accumulator keeps at most 32
    # intervals, so a period pays back at most 32 steps beyond its time (plus
    # 150 ms for what its figures leave out, the event handling between
    # frames, and 10 steps to spare).
    ((PPS <= 32 * FPS)) || e2e_fail "steps_per_frame=32: PPS $PPS at FPS $FPS, above 32 a frame"
    ((PPS <= 300 * (period_ms + 150) / 1000 + 32 + 10)) ||
        e2e_fail "steps_per_frame=32: PPS $PPS in a period of $period_ms ms by its figures, a backlog beyond the cap"
    if ((PPS >= 285 && PPS <= 315)); then
        result="PPS $PPS at FPS $FPS, within 5% of 300"
        break
    fi
    # A frame stops starting steps at 100 ms of physics: with steps that slow
    # (a busy machine) every frame spends about that, by the title's figures.
    per_frame=$(awk -v p="$PPS" -v ms="$PHYS_MS" -v f="$FPS" 'BEGIN { printf "%d", p * ms / f }')
    if ((PPS >= 32 * FPS - 32)); then
        e2e_log "steps_per_frame=32: PPS $PPS at FPS $FPS ($period_ms ms by its figures), 32 steps in every frame"
        result="PPS $PPS at FPS $FPS, 32 steps in every frame (frames too slow for 300)"
    elif awk -v p="$per_frame" -v ms="$PHYS_MS" 'BEGIN { exit !(p >= 100 - 2 * ms - 5) }'; then
        e2e_log "steps_per_frame=32: PPS $PPS at FPS $FPS, $per_frame ms of physics in every frame"
        result="PPS $PPS at FPS $FPS, every frame held to its physics time (steps too slow for 300)"
    else
        e2e_log "steps_per_frame=32: PPS $PPS at FPS $FPS ($period_ms ms by its figures), a period with a stall"
    fi
done
[ -n "$result" ] || e2e_fail "steps_per_frame=32: no period kept 300 steps a second (last PPS $PPS, FPS $FPS)"
e2e_stop_program
e2e_pass "steps_per_frame=32: $result"
