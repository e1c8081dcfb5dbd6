#!/usr/bin/env bash
# Screenshots: the program's screenshot action in a real window under Xvfb
# writes the window as brennic-YYYYMMDD-HHMMSS.png in the working folder, of
# the window's size, upright, which ImageMagick reads; a second shot in the
# same second gets a name of its own. The window is the screenshot probe's,
# which draws a scene as the program does.
# Usage: BRENNIC_MAKE_SCENE=path/to/brennic_make_scene
#        BRENNIC_SCREENSHOT_PROBE=path/to/brennic_screenshot_probe screenshot_test.sh [path/to/brennic]
source "$(dirname "$0")/lib.sh"

[ -x "${BRENNIC_MAKE_SCENE:-}" ] || e2e_fail "BRENNIC_MAKE_SCENE must name the scene tool"
[ -x "${BRENNIC_SCREENSHOT_PROBE:-}" ] || e2e_fail "BRENNIC_SCREENSHOT_PROBE must name the probe"
make_scene=$(realpath "$BRENNIC_MAKE_SCENE")
probe=$(realpath "$BRENNIC_SCREENSHOT_PROBE")
e2e_start_xvfb

scene=$E2E_DIR/chains.scene
"$make_scene" chains 44 "$scene" >/dev/null
mkdir "$E2E_DIR/shots"
status=0
(cd "$E2E_DIR/shots" && timeout 60 "$probe" "$scene" 320 240 2) >"$E2E_DIR/probe.out" \
    2>"$E2E_DIR/probe.err" || status=$?
[ "$status" = 0 ] || e2e_fail "the probe exited $status: $(cat "$E2E_DIR/probe.err")"
[ ! -s "$E2E_DIR/probe.err" ] || e2e_fail "standard error: $(cat "$E2E_DIR/probe.err")"

mapfile -t lines <"$E2E_DIR/probe.out"
[ "${#lines[@]}" = 2 ] || e2e_fail "expected two report lines: $(cat "$E2E_DIR/probe.out")"
names=()
for line in "${lines[@]}"; do
    [[ $line =~ ^Saved\ screenshot\ (brennic-[0-9]{8}-[0-9]{6}(-2)?\.png):\ 320\ x\ 240\ pixels$ ]] ||
        e2e_fail "report line '$line'"
    names+=("${BASH_REMATCH[1]}")
done
[ "${names[0]}" != "${names[1]}" ] || e2e_fail "both shots were named ${names[0]}"
[ "${names[1]}" = "${names[0]%.png}-2.png" ] || [[ ${names[1]} != *-2.png ]] ||
    e2e_fail "second shot ${names[1]} after ${names[0]}"
[ "$(ls "$E2E_DIR/shots" | wc -l)" = 2 ] || e2e_fail "the folder holds: $(ls "$E2E_DIR/shots")"

for name in "${names[@]}"; do
    png=$E2E_DIR/shots/$name
    size=$(/usr/bin/identify -format '%w %h %m' "$png") || e2e_fail "ImageMagick cannot read $name"
    [ "$size" = "320 240 PNG" ] || e2e_fail "$name is '$size', expected '320 240 PNG'"
done

# Upright and in place: every red anchor of the scene (80 x 60 field, at the
# top) is where the window shows it; the green chains hang below them.
png=$E2E_DIR/shots/${names[0]}
/usr/bin/convert "$png" "$E2E_DIR/shot.png"
e2e_window_size() { WIN_W=320 WIN_H=240; }
while read -r x y; do
    e2e_px "$x" "$y"
    red=$(e2e_count_near "$E2E_DIR/shot.png" FF0000 "$PX" "$PY" 6)
    ((red > 4)) || e2e_fail "no red anchor at field ($x, $y), pixel ($PX, $PY) of the screenshot"
done < <(awk '$1 == "particle" && $4 == 0 { print $5, $6 }' "$scene")
top_green=$(e2e_count_colour "$E2E_DIR/shot.png" 00FF00 0 0 320 120)
bottom_green=$(e2e_count_colour "$E2E_DIR/shot.png" 00FF00 0 120 320 120)
red_bottom=$(e2e_count_colour "$E2E_DIR/shot.png" FF0000 0 120 320 120)
((top_green > 50 && red_bottom == 0)) ||
    e2e_fail "screenshot: $top_green green pixels in the top half, $red_bottom red in the bottom half"
e2e_log "${names[*]}: 320 x 240, anchors in place, $top_green green pixels on top, $bottom_green below"
e2e_pass
