#!/usr/bin/env bash
# Makes docs/sphere640-build-up.gif, sphere640's picture building up as its window shows it at
# the default pace (160 rows a second, 3 s in all): sphere-render's screen stopped by a key every
# 24 rows, one frame each 0.15 s, then the whole picture held for 3 s. The frames keep the
# picture's 16 colours; ImageMagick's convert stores only what changes from one to the next.
# Usage: docs/make_build_up.sh SPHERE_RENDER   (build/release/tools/sphere-render/sphere-render)
set -euo pipefail
sphere_render=$(realpath "$1")
out=$(realpath "$(dirname "$0")")/sphere640-build-up.gif
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=()
for rows in $(seq 23 24 479); do  # a key after row ROWS + 1 is drawn; the last one, 480 rows
    frame=$(printf '%s/%03d.png' "$work" "$rows")
    "$sphere_render" sphere640 --png "$frame" --key "$rows:13" >/dev/null
    frames+=("$frame")
done
convert -delay 15 "${frames[@]:0:${#frames[@]}-1}" -delay 300 "${frames[-1]}" \
        -loop 0 -layers Optimize "$out"
echo "$out: $(stat -c %s "$out") bytes"
