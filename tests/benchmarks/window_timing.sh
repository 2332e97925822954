#!/usr/bin/env bash
# Time from start to the finished picture: the window program (window_finish, under a private
# Xvfb) against sphere-render, run alternately. Prints the medians, in µs, of the window's time
# to its finished picture, of its whole run, and of sphere-render's whole run (which is its
# time to the finished picture file), with the ratio of the first to the last.
# Usage: [screen=WxH] window_timing.sh BUILD_DIR [sphere640|sphere320] [RUNS]
set -euo pipefail
build=$1
program=${2:-sphere640}
runs=${3:-21}
window="$build/tests/window_finish"
headless="$build/tools/sphere-render/sphere-render"

# -noreset: a desktop always has clients, so the server never resets (and recompiles its
# keymap) as the last one leaves
exec {ready}<> <(:)
Xvfb -displayfd "$ready" -noreset -screen 0 "${screen:-1400x1000}x24" -nolisten tcp \
    >/dev/null 2>&1 &
server=$!
trap 'kill "$server"' EXIT
read -r -t 10 -u "$ready" display
export DISPLAY=":$display"

micros() { echo $((${EPOCHREALTIME/./})); }  # the system clock in µs, without a subprocess
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

shown=$(mktemp) whole=$(mktemp) headlessWhole=$(mktemp) finish=$(mktemp)
trap 'kill "$server"; rm -f "$shown" "$whole" "$headlessWhole" "$finish"' EXIT
for _ in $(seq "$runs"); do
    start=$(micros)
    timeout 20 "$window" "$program" >/dev/null 2>"$finish"
    end=$(micros)
    echo $(($(head -n 1 "$finish") - start)) >>"$shown"
    echo $((end - start)) >>"$whole"
    start=$(micros)
    timeout 20 "$headless" "$program" >/dev/null
    end=$(micros)
    echo $((end - start)) >>"$headlessWhole"
done
s=$(median <"$shown") w=$(median <"$whole") h=$(median <"$headlessWhole")
echo "$program: window shown ${s} us (whole run ${w} us), sphere-render ${h} us," \
    "ratio $(awk -v s="$s" -v h="$h" 'BEGIN {printf "%.2f", s / h}')"
