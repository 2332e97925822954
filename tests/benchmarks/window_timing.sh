#!/usr/bin/env bash
# Time from start to the finished picture: the window program (window_finish, under a private
# Xvfb) against sphere-render, run in turn with window_floor, the least an SDL program takes to
# show one frame in a window of the same size. Prints the medians in µs: the window's time to
# its finished picture and its whole run, sphere-render's whole run (its time to the finished
# picture file) and the floor's time to its frame; then the window's and the floor's ratio to
# sphere-render.
# Usage: [screen=WxH] window_timing.sh BUILD_DIR [sphere640|sphere320] [RUNS]
set -euo pipefail
build=$1
program=${2:-sphere640}
runs=${3:-21}
screen=${screen:-1400x1000}
window="$build/tests/window_finish"
floor="$build/tests/window_floor"
headless="$build/tools/sphere-render/sphere-render"

# the window's size as the program chooses it: the largest whole scale that fits the screen
# below a title bar of 32 pixels
if [ "$program" = sphere320 ]; then width=320 height=200; else width=640 height=480; fi
scale=$(((${screen%x*} / width) < ((${screen#*x} - 32) / height) ?
         (${screen%x*} / width) : ((${screen#*x} - 32) / height)))
((scale >= 1)) || scale=1

# -noreset: a desktop always has clients, so the server never resets (and recompiles its
# keymap) as the last one leaves
exec {ready}<> <(:)
Xvfb -displayfd "$ready" -noreset -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
server=$!
read -r -t 10 -u "$ready" display
export DISPLAY=":$display"

micros() { echo $((${EPOCHREALTIME/./})); }  # the system clock in µs, without a subprocess
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# the window programs at full speed, as sphere-render draws
export SPHERE_PACE=0

results=$(mktemp -d)
trap 'kill "$server"; rm -rf "$results"' EXIT
for _ in $(seq "$runs"); do
    start=$(micros)
    timeout 20 "$window" "$program" >/dev/null 2>"$results/moment"
    end=$(micros)
    echo $(($(head -n 1 "$results/moment") - start)) >>"$results/shown"
    echo $((end - start)) >>"$results/whole"
    start=$(micros)
    timeout 20 "$headless" "$program" >/dev/null
    end=$(micros)
    echo $((end - start)) >>"$results/headless"
    start=$(micros)
    timeout 20 "$floor" $((width * scale)) $((height * scale)) 2>"$results/moment"
    echo $(($(head -n 1 "$results/moment") - start)) >>"$results/floor"
done
s=$(median <"$results/shown") w=$(median <"$results/whole")
h=$(median <"$results/headless") f=$(median <"$results/floor")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "$program on $screen (scale $scale): window shown $s us (whole run $w us)," \
    "sphere-render $h us, floor $f us; window/sphere-render $(ratio "$s" "$h")," \
    "floor/sphere-render $(ratio "$f" "$h")"
