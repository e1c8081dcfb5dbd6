#!/usr/bin/env bash
# Where the overlays are drawn in the real window: the help's white text only
# inside its dark panel, a margin from the window's top left corner; the
# PAUSED mark's yellow only inside its own panel at the top right. In an
# empty field, where no other pixel is white, yellow or the panels' colour.
# Usage: overlay_places_test.sh path/to/brennic
source "$(dirname "$0")/lib.sh"

program=$(e2e_program_arg "${1:-}")
e2e_start_xvfb
e2e_launch --focus "$program" "$E2E_DIR"
shot=$E2E_DIR/shot.png
# The panels' dark blue, which the renderer rounds either way in its last bit.
panel_colour=14141E
panel_fuzz=1%
margin=8

# box_of HEX [FUZZ]: sets BOX to "X0 Y0 X1 Y1", the smallest box of window
# pixels (origin top left, X1 and Y1 inclusive) holding every pixel of colour
# HEX (within FUZZ, ImageMagick's -fuzz) in the latest shot, and COUNT to the
# number of pixels of exactly that colour.
box_of() {
    local w h x y
    COUNT=$(e2e_count_colour "$shot" "$1" 0 0 "$WIN_W" "$WIN_H")
    BOX=""
    IFS='x+' read -r w h x y < <(/usr/bin/convert "$shot" -fuzz "${2:-0}" -fill black \
        +opaque "#$1" -format '%@\n' info:)
    ((w > 0 && h > 0 && w < WIN_W)) || return 0
    BOX="$x $y $((x + w - 1)) $((y + h - 1))"
}

# shows HEX MIN: a new shot of the window has MIN pixels of colour HEX or more.
shows() {
    e2e_window_shot "$shot"
    box_of "$1"
    ((COUNT >= $2))
}

# expect_inside WHAT INK PANEL: box INK lies inside box PANEL with 2 to 16
# pixels of panel on every side (the text's cells have a margin of panel
# around them; the glyphs' ink is smaller than their cells).
expect_inside() {
    local what=$1 ix0 iy0 ix1 iy1 px0 py0 px1 py1 pad
    read -r ix0 iy0 ix1 iy1 <<<"$2"
    read -r px0 py0 px1 py1 <<<"$3"
    for pad in $((ix0 - px0)) $((iy0 - py0)) $((px1 - ix1)) $((py1 - iy1)); do
        ((pad >= 2 && pad <= 16)) || e2e_fail "$what: the text ($2) is not snug inside its panel ($3)"
    done
}

# in_panel WHAT HEX MIN: waits for a shot with MIN pixels of colour HEX or
# more, their box snug inside the panel; sets INK and PANEL to the boxes, and
# X0 Y0 X1 Y1 to the panel's.
in_panel() {
    e2e_until shows "$2" "$3" || e2e_fail "$1: the window shows $COUNT pixels of colour $2"
    INK=$BOX
    box_of "$panel_colour" "$panel_fuzz"
    PANEL=$BOX
    read -r X0 Y0 X1 Y1 <<<"$PANEL"
    expect_inside "$1" "$INK" "$PANEL"
    e2e_log "$1: text $INK in panel $PANEL"
}

# --- the help: white only in its panel at the top left -------------------------
e2e_key h
in_panel "the help" FFFFFF 1000
((X0 == margin && Y0 == margin)) || e2e_fail "the help's panel ($PANEL) starts elsewhere than $margin $margin"
((X1 < WIN_W - margin && Y1 < WIN_H - margin)) || e2e_fail "the help's panel ($PANEL) leaves the window"
box_of FFFF00
((COUNT == 0)) || e2e_fail "running, with the help shown, the window shows $COUNT yellow pixels"

# --- PAUSED: yellow only in its panel at the top right --------------------------
e2e_key h
e2e_until eval '! shows FFFFFF 1' || e2e_fail "after H again, the window shows $COUNT white pixels"
e2e_key space
in_panel "PAUSED" FFFF00 100
((X1 == WIN_W - 1 - margin / 2 && Y0 == margin / 2)) ||
    e2e_fail "the PAUSED mark's panel ($PANEL) is not $((margin / 2)) pixels from the top right corner"
((X0 > WIN_W / 2 && Y1 < 40)) || e2e_fail "the PAUSED mark's panel ($PANEL) is not at the top right"
box_of FFFFFF
((COUNT == 0)) || e2e_fail "paused, the window shows $COUNT white pixels"
e2e_pass
