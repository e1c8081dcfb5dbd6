#!/usr/bin/env bash
# The view in the real window under Xvfb: the wheel zooms about the pointer
# while the PAUSED mark stays as it was, a click in the zoomed view lands
# under the pointer, an arrow key pans, R gives back the first picture;
# resized, the field stretches; with keep_aspect=1 it keeps its proportions
# between black bars.
# Usage: view_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb

# Every particle of radius 2: about 40 pixels across in the 800 x 600 window.
# run_with NAME GRAPH_ENTRIES: starts a copy of the program beside a
# config.ini of its own and waits for its first statistics title.
run_with() {
    mkdir -p "$E2E_DIR/$1"
    cp "$program" "$E2E_DIR/$1/brennic"
    printf '[graph] %s [phys] min_radius=2 max_radius=2\n' "$2" >"$E2E_DIR/$1/config.ini"
    e2e_launch -t 20 "$E2E_DIR/$1/brennic" "$E2E_DIR/$1"
}

# red_box FILE X Y HALF: the box around the red pixels in the square of
# half-side HALF around pixel (X, Y); sets BOX_W, BOX_H and its centre BOX_X,
# BOX_Y (pixels, rounded down), or false when the square holds no red.
red_box() {
    local file=$1 x=$(($2 - $4)) y=$(($3 - $4)) side=$((2 * $4 + 1)) geometry
    (($(e2e_count_colour "$file" FF0000 "$x" "$y" "$side" "$side") > 0)) || return 1
    ((x >= 0)) || { side=$((side + x)); x=0; }
    ((y >= 0)) || y=0
    geometry=$(/usr/bin/convert "$file" -crop "${side}x${side}+${x}+${y}" +repage \
        -fill black +opaque '#FF0000' -format '%@' info:)
    [[ $geometry =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] ||
        e2e_fail "no box from '$geometry'"
    BOX_W=${BASH_REMATCH[1]} BOX_H=${BASH_REMATCH[2]}
    BOX_X=$((x + BASH_REMATCH[3] + BOX_W / 2)) BOX_Y=$((y + BASH_REMATCH[4] + BOX_H / 2))
}

# wait_box WHAT X Y HALF CONDITION [TIMEOUT_S]: screenshots until the red box
# near (X, Y) meets the arithmetic CONDITION (on BOX_W, BOX_H, BOX_X, BOX_Y).
wait_box() {
    local what=$1 x=$2 y=$3 half=$4 condition=$5 timeout=${6:-15} deadline seen="no red"
    deadline=$((SECONDS + timeout))
    while :; do
        e2e_require_alive "$what"
        e2e_screenshot "$shot"
        if red_box "$shot" "$x" "$y" "$half"; then
            seen="${BOX_W}x${BOX_H} at ($BOX_X, $BOX_Y)"
            (($condition)) && break
        fi
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$what: red box near ($x, $y) is $seen"
        sleep 0.1
    done
    e2e_log "$what: ${BOX_W}x${BOX_H} at ($BOX_X, $BOX_Y)"
}

# near A B TOLERANCE: |A - B| <= TOLERANCE, for conditions.
near() { (($1 - $2 <= $3 && $2 - $1 <= $3)); }

# mark_digest FILE: a digest of the PAUSED mark's panel at the top right of
# the 800 x 600 window.
mark_digest() {
    /usr/bin/convert "$1" -crop 50x20+743+6 +repage rgb:- | md5sum | cut -d ' ' -f 1
}

# shift_click X Y: adds a fixed particle at window pixel (X, Y).
shift_click() {
    e2e_key_down shift
    e2e_click 1 "$1" "$2"
    e2e_key_up shift
}

shot="$E2E_DIR/shot.png"

# --- the whole field, stretched: two fixed particles -------------------------
run_with plain ""
e2e_window_size
[ "$WIN_W" = 800 ] && [ "$WIN_H" = 600 ] || e2e_fail "window is ${WIN_W}x${WIN_H}, expected 800x600"
# Paused, the PAUSED mark shows; the mouse still adds particles.
e2e_focus
e2e_key space
deadline=$((SECONDS + 15))
until e2e_screenshot "$shot" && (($(e2e_count_colour "$shot" FFFF00 740 4 56 23) > 20)); do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "no PAUSED mark after Space"
    sleep 0.1
done
e2e_px 20 40
ax=$PX ay=$PY
shift_click "$ax" "$ay"
e2e_px 60 15
shift_click "$PX" "$PY"
e2e_expect_counts 2 0 "two fixed particles"
wait_box "the first particle" "$ax" "$ay" 40 'BOX_W >= 36 && BOX_W <= 44'
plain_w=$BOX_W
near "$BOX_X" "$ax" 2 && near "$BOX_Y" "$ay" 2 || e2e_fail "the particle is not under the click"
first="$E2E_DIR/first.png"
e2e_window_shot "$first"
first_digest=$(e2e_pixels_digest "$first")

# --- three wheel notches at it: drawn larger, still under the pointer --------
# X button 4 is the wheel's up, GLUT's button 3: in.
xdotool mousemove "$ax" "$ay" sleep 0.1 click --repeat 3 --delay 80 4
# 1.25 cubed: 1.95 times as large.
wait_box "three notches in" "$ax" "$ay" 120 \
    "BOX_W * 100 >= plain_w * 185 && BOX_W * 100 <= plain_w * 205"
near "$BOX_X" "$ax" 3 && near "$BOX_Y" "$ay" 3 ||
    e2e_fail "zoomed, the particle moved from under the pointer ($ax, $ay) to ($BOX_X, $BOX_Y)"
zoomed_w=$BOX_W
# The overlay keeps its place and size on the window.
[ "$(mark_digest "$shot")" = "$(mark_digest "$first")" ] || e2e_fail "zoomed, the PAUSED mark changed"

# --- a click in the zoomed view adds its particle under the pointer ----------
bx=$((ax + 150)) by=$((ay + 120))
shift_click "$bx" "$by"
e2e_expect_counts 3 0 "a particle added in the zoomed view"
wait_box "added zoomed" "$bx" "$by" 60 "BOX_W >= zoomed_w - 3 && BOX_W <= zoomed_w + 3"
near "$BOX_X" "$bx" 3 && near "$BOX_Y" "$by" 3 ||
    e2e_fail "the particle added at ($bx, $by) is drawn at ($BOX_X, $BOX_Y)"

# --- an arrow key pans by an eighth of the view: 100 pixels across ------------
e2e_focus
e2e_key Right
wait_box "panned right" "$((bx - 100))" "$by" 60 \
    "BOX_W >= zoomed_w - 3 && BOX_W <= zoomed_w + 3 && BOX_X >= bx - 103 && BOX_X <= bx - 97"
near "$BOX_Y" "$by" 3 || e2e_fail "panned right, the particle went from row $by to $BOX_Y"
e2e_key Up
wait_box "panned up" "$((bx - 100))" "$((by + 75))" 60 \
    "BOX_Y >= by + 72 && BOX_Y <= by + 78 && BOX_X >= bx - 103 && BOX_X <= bx - 97"

# --- the view is no undo step: Z takes back the particle, R the whole field ---
e2e_key z
e2e_expect_counts 2 0 "undo after zooming and panning"
e2e_key r
deadline=$((SECONDS + 15))
while :; do
    e2e_window_shot "$shot"
    [ "$(e2e_pixels_digest "$shot")" = "$first_digest" ] && break
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "R: the picture is not the first one"
    sleep 0.1
done
e2e_log "R gives back the first picture"

# --- stretched with the window: 1000 x 500 draws a unit 12.3 pixels across and
# 8.2 up, so an outline is 1.5 times as wide as it is high ---------------------
xdotool windowsize "$E2E_WID" 1000 500
e2e_px 20 40
wait_box "stretched" "$PX" "$PY" 60 \
    "BOX_W * 100 >= BOX_H * 140 && BOX_W * 100 <= BOX_H * 160 && BOX_W >= 45 && BOX_W <= 54"
near "$BOX_X" "$PX" 2 && near "$BOX_Y" "$PY" 2 ||
    e2e_fail "stretched, the particle at field (20, 40) is drawn at ($BOX_X, $BOX_Y), not ($PX, $PY)"
e2e_stop_program

# --- keep_aspect=1 in 1000 x 500: 664 x 500 in the middle, 168 black columns
# on either side -----------------------------------------------------------------
run_with kept "window_w=1000 window_h=500 keep_aspect=1"
e2e_window_size
[ "$WIN_W" = 1000 ] && [ "$WIN_H" = 500 ] || e2e_fail "window is ${WIN_W}x${WIN_H}, expected 1000x500"
shift_click 400 200
e2e_expect_counts 1 0 "a click with keep_aspect"
# 4 units at 500 / 61 pixels a unit: 33 pixels either way.
wait_box "kept aspect" 400 200 60 \
    "BOX_W >= 30 && BOX_W <= 36 && BOX_H >= BOX_W - 2 && BOX_H <= BOX_W + 2"
near "$BOX_X" 400 2 && near "$BOX_Y" 200 2 ||
    e2e_fail "with keep_aspect the click at (400, 200) is drawn at ($BOX_X, $BOX_Y)"
# A notch keeps it under the pointer here too.
xdotool mousemove 400 200 sleep 0.1 click 4
wait_box "kept aspect, one notch" 400 200 60 \
    "BOX_W >= 39 && BOX_W <= 45 && BOX_H >= BOX_W - 2 && BOX_H <= BOX_W + 2"
near "$BOX_X" 400 3 && near "$BOX_Y" 200 3 || e2e_fail "one notch moved the particle to ($BOX_X, $BOX_Y)"
e2e_focus
e2e_key r
wait_box "kept aspect, reset" 400 200 60 "BOX_W >= 30 && BOX_W <= 36"

# The walls hold a particle 3 units from the field's left edge. Zoomed in 1.95
# times about (217, 300), the view's left edge runs through it: the part
# beyond is cut off at the bar, which stays black.
shift_click 170 300
e2e_expect_counts 2 0 "a click at the field's left edge"
xdotool mousemove 217 300 sleep 0.1 click --repeat 3 --delay 80 4
deadline=$((SECONDS + 15))
while :; do
    e2e_screenshot "$shot"
    cut=$(e2e_count_colour "$shot" FF0000 168 250 6 100)
    bars=$(($(e2e_count_colour "$shot" 000000 0 0 168 500) +
        $(e2e_count_colour "$shot" 000000 832 0 168 500)))
    ((cut > 0 && bars == 2 * 168 * 500)) && break
    [ "$SECONDS" -lt "$deadline" ] ||
        e2e_fail "zoomed at the edge: $cut red pixels at the bar, $((2 * 168 * 500 - bars)) not black in the bars"
    sleep 0.1
done
e2e_log "zoomed at the edge: the outline is cut at the bar, the bars are black"

e2e_pass
