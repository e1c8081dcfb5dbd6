#!/usr/bin/env bash
# Scene files at start-up, in the real window under Xvfb: a scene named on the
# command line, or brennic-scene.txt in the working folder, opens with its own
# settings (window, field, step rate) in place of config.ini's, its counts in
# the first statistics title and its particles on screen; an invalid scene
# gives one line on standard error and the empty field; a missing one gives
# the empty field in silence.
# Usage: BRENNIC_MAKE_SCENE=path/to/brennic_make_scene scene_file_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
[ -x "${BRENNIC_MAKE_SCENE:-}" ] || e2e_fail "BRENNIC_MAKE_SCENE must name the scene tool"
make_scene=$(realpath "$BRENNIC_MAKE_SCENE")
e2e_start_xvfb

# The program beside a config.ini that would give another window, field and
# step rate; it is started from folders of their own.
mkdir -p "$E2E_DIR/bin" "$E2E_DIR/by_arg" "$E2E_DIR/by_default" "$E2E_DIR/invalid" "$E2E_DIR/none"
cp "$program" "$E2E_DIR/bin/brennic"
printf '[graph]\nwindow_w=400\nwindow_h=300\nmax_fps=40\n[phys]\nfield_w=50\nfield_h=30\n' \
    >"$E2E_DIR/bin/config.ini"
program=$E2E_DIR/bin/brennic

# Chains hanging from fixed anchors (which stay where they are) on the default
# 80 x 60 field, in a 640 x 480 window.
scene=$E2E_DIR/by_arg/bridge.scene
"$make_scene" chains 44 "$scene" >/dev/null
sed -i 's/^setting window_w .*/setting window_w 640/; s/^setting window_h .*/setting window_h 480/' "$scene"
objects=$(awk '$1 == "particles" { print $2 }' "$scene")
joints=$(awk '$1 == "joints" { print $2 }' "$scene")
[ "$objects" = 44 ] && [ "$joints" -gt 0 ] || e2e_fail "the scene tool made $objects particles, $joints joints"

# check_banner LINES: standard output holds the six banner lines, then LINES more.
check_banner() {
    local want=$((6 + $1)) got
    got=$(wc -l <"$E2E_OUT")
    [ "$got" = "$want" ] || e2e_fail "standard output holds $got lines, expected $want: $(cat "$E2E_OUT")"
    [ "$(head -n 1 "$E2E_OUT")" = "Brennic v 1.04" ] || e2e_fail "the banner is not the first line"
    [ "$(sed -n 2p "$E2E_OUT")" = "OpenGL Info:" ] || e2e_fail "the second line is not 'OpenGL Info:'"
}

# scene_drawn: a new screenshot shows the scene: a red anchor where the file
# puts each, and green links; false with the reason in MISSING if not.
scene_drawn() {
    local x y red_near
    e2e_screenshot "$E2E_DIR/shot.png"
    RED_ALL=$(e2e_count_colour "$E2E_DIR/shot.png" FF0000 0 0 640 480)
    GREEN=$(e2e_count_colour "$E2E_DIR/shot.png" 00FF00 0 0 640 480)
    # Every anchor of the file is drawn at its place on the scene's 80 x 60 field.
    E2E_FIELD_W=80 E2E_FIELD_H=60
    while read -r x y; do
        e2e_px "$x" "$y"
        red_near=$(e2e_count_near "$E2E_DIR/shot.png" FF0000 "$PX" "$PY" 12)
        if ((red_near <= 10)); then
            MISSING="no red anchor at field ($x, $y), pixel ($PX, $PY)"
            return 1
        fi
    done < <(awk '$1 == "particle" && $4 == 0 { print $5, $6 }' "$scene")
    MISSING="$RED_ALL red and $GREEN green pixels"
    ((RED_ALL > 30 && GREEN > 100))
}

# check_scene_open WHAT: the window shows the scene: its size, its counts in
# the first statistics title recorded, red anchors where the file puts them and
# green links below them.
check_scene_open() {
    local what=$1 first
    e2e_wait_title "$E2E_STATS_RE" 10
    first=$(e2e_titles | grep -m 1 '^<<<   FPS' || true)
    e2e_parse_stats "$first" || e2e_fail "$what: no statistics title"
    [ "$OBJECTS" = "$objects" ] && [ "$JOINTS" = "$joints" ] ||
        e2e_fail "$what: first statistics title '$first', expected Objects $objects Joints $joints"
    e2e_window_size
    [ "$WIN_W" = 640 ] && [ "$WIN_H" = 480 ] ||
        e2e_fail "$what: window is ${WIN_W}x${WIN_H}, expected the scene's 640x480"
    e2e_until scene_drawn || e2e_fail "$what: $MISSING"
    e2e_log "$what: '$first', ${WIN_W}x${WIN_H}, $RED_ALL red and $GREEN green pixels"
}

# --- run 1: the scene named on the command line ------------------------------
E2E_ARGS=(bridge.scene)
e2e_start_program "$program" "$E2E_DIR/by_arg"
e2e_find_window '^<<<'
check_scene_open "bridge.scene on the command line"
check_banner 1
report=$(sed -n 7p "$E2E_OUT")
[ "$report" = "Loaded scene bridge.scene: $objects particles, $joints joints, field 80 x 60" ] ||
    e2e_fail "the load report is '$report'"
[ ! -s "$E2E_ERR" ] || e2e_fail "standard error is not empty: $(cat "$E2E_ERR")"
# The scene's 300 steps per second, not config.ini's 40: PPS above 40 while
# frames come faster than that (a rate of 40 would also cap PPS when catching up).
e2e_fresh_stats 2
((FPS <= 60 || PPS > 60)) || e2e_fail "PPS $PPS at FPS $FPS: the scene's max_fps 300 is not in use"
e2e_log "scene's step rate: PPS $PPS at FPS $FPS"
e2e_stop_program

# --- run 2: brennic-scene.txt in the working folder, no argument --------------
E2E_ARGS=()
cp "$scene" "$E2E_DIR/by_default/brennic-scene.txt"
e2e_start_program "$program" "$E2E_DIR/by_default"
e2e_find_window '^<<<'
check_scene_open "brennic-scene.txt in the working folder"
check_banner 1
[ "$(sed -n 7p "$E2E_OUT")" = "Loaded scene brennic-scene.txt: $objects particles, $joints joints, field 80 x 60" ] ||
    e2e_fail "the load report is '$(sed -n 7p "$E2E_OUT")'"
e2e_stop_program

# --- run 3: an invalid scene: one line on standard error, the empty field -----
sed 's/^cell \([0-9]*\) \([0-9]*\) 1 .*/cell \1 \2 1 9999/' "$scene" >"$E2E_DIR/invalid/brennic-scene.txt"
e2e_start_program "$program" "$E2E_DIR/invalid"
e2e_find_window '^<<<'
e2e_expect_counts 0 0 "an invalid brennic-scene.txt"
check_banner 0
[ "$(wc -l <"$E2E_ERR")" = 1 ] || e2e_fail "expected one line on standard error: $(cat "$E2E_ERR")"
grep -q '^Could not load scene brennic-scene.txt: line [0-9]*: entry 9999 is not a particle; starting with an empty field$' \
    "$E2E_ERR" || e2e_fail "standard error: $(cat "$E2E_ERR")"
# The empty field runs with config.ini's settings.
e2e_window_size
[ "$WIN_W" = 400 ] && [ "$WIN_H" = 300 ] || e2e_fail "window is ${WIN_W}x${WIN_H}, expected config.ini's 400x300"
e2e_stop_program

# --- run 4: a directory by that name, then a missing file ---------------------
mkdir "$E2E_DIR/none/brennic-scene.txt"
e2e_start_program "$program" "$E2E_DIR/none"
e2e_find_window '^<<<'
e2e_expect_counts 0 0 "a directory named brennic-scene.txt"
grep -q '^Could not load scene brennic-scene.txt: is a directory; starting with an empty field$' "$E2E_ERR" ||
    e2e_fail "standard error: $(cat "$E2E_ERR")"
e2e_stop_program
rmdir "$E2E_DIR/none/brennic-scene.txt"

E2E_ARGS=(missing.scene)
e2e_start_program "$program" "$E2E_DIR/none"
e2e_find_window '^<<<'
e2e_expect_counts 0 0 "a missing scene file"
check_banner 0
[ ! -s "$E2E_ERR" ] || e2e_fail "a missing scene file wrote to standard error: $(cat "$E2E_ERR")"
[ ! -e "$E2E_DIR/none/missing.scene" ] || e2e_fail "starting created the scene file"
e2e_stop_program

e2e_pass
