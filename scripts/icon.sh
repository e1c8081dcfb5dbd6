#!/usr/bin/env bash
# Draws the desktop icon: a small Brennic scene as the program draws it, a
# fixed (red) particle holding a chain of moving (green) ones by blue joints,
# with two more resting below, on the program's black background. Drawn once
# at 512 px and scaled down, so the outlines are smooth at every size.
#   scripts/icon.sh [OUTPUT_DIR]   (default packaging/icons)
# Writes OUTPUT_DIR/{48x48,128x128}/brennic.png; needs ImageMagick
# (scripts/deps.sh test installs it). The PNGs are committed; run this again
# only to change the picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/packaging/icons}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Scene in field units on a 16 x 16 field, y upwards: "x y radius moving".
particles=(
    "4.0 12.5 1.3 0"
    "6.6 10.0 1.5 1"
    "9.3 8.0 1.4 1"
    "11.6 5.6 1.6 1"
    "5.0 3.0 1.7 1"
    "8.4 2.5 1.5 1"
)
# Joints as pairs of particle indices.
joints=("0 1" "1 2" "2 3" "0 2" "4 5")

scale=32   # pixels per field unit at 512 px
px() { awk -v x="$1" -v y="$2" -v s="$scale" 'BEGIN { printf "%.2f,%.2f", x * s, (16 - y) * s }'; }

draw=()
for p in "${particles[@]}"; do
    read -r x y r moving <<<"$p"
    colour='#ff0000'
    [ "$moving" = 1 ] && colour='#00ff00'
    # The octagon the program draws: vertex k at angle k * 45 degrees,
    # clockwise from straight above the centre.
    points=$(awk -v x="$x" -v y="$y" -v r="$r" -v s="$scale" 'BEGIN {
        for (k = 0; k < 8; k++) {
            t = k * 0.7853981
            printf "%.2f,%.2f ", (x + r * sin(t)) * s, (16 - (y + r * cos(t))) * s
        } }')
    draw+=(-stroke "$colour" -draw "polygon $points")
done
for j in "${joints[@]}"; do
    read -r a b <<<"$j"
    read -r ax ay _ <<<"${particles[$a]}"
    read -r bx by _ <<<"${particles[$b]}"
    draw+=(-stroke '#0000ff' -draw "line $(px "$ax" "$ay") $(px "$bx" "$by")")
done

# A black rounded square behind the scene; outside it the icon is transparent.
/usr/bin/convert -size 512x512 xc:none -fill black -draw 'roundrectangle 8,8 503,503 64,64' \
    -fill none -strokewidth 14 "${draw[@]}" "$work/icon.png"
for size in 48 128; do
    mkdir -p "$out/${size}x${size}"
    # -strip and no time chunks: the same picture gives the same bytes.
    /usr/bin/convert "$work/icon.png" -resize "${size}x${size}" -depth 8 -strip \
        -define png:exclude-chunks=date,time "$out/${size}x${size}/brennic.png"
done
echo "icon: wrote $out/48x48/brennic.png and $out/128x128/brennic.png"
