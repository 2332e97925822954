#!/usr/bin/env bash
# Makes the window programs' icons from their own pictures: the sphere and the board around it,
# cut square from sphere-render's picture and scaled (ImageMagick) to the icon theme's sizes and
# the small ones of a Windows icon (16 and 24).
# Usage: apps/make_icons.sh SPHERE_RENDER   (run from the source tree's top; commit the result)
set -euo pipefail
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# program, then the square around the sphere: side and top-left corner in pixels
while read -r program square; do
    "$render" "$program" --png "$work/$program.png" >/dev/null
    mkdir -p "apps/$program/icons"
    for size in 16 24 32 48 64 128 256; do
        convert "$work/$program.png" -crop "$square" +repage -filter Lanczos \
                -resize "${size}x${size}" -strip "png32:apps/$program/icons/${size}x${size}.png"
    done
done <<'PROGRAMS'
sphere640 440x440+100+20
sphere320 200x200+60+0
PROGRAMS
