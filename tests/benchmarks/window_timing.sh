#!/usr/bin/env bash
# Time from start to the finished picture: the window program (window_finish, under a private
# Xvfb) against sphere-render, run alternately. Prints the median of each and their ratio.
# Usage: [screen=WxH] window_timing.sh BUILD_DIR [sphere640|sphere320] [RUNS]
set -euo pipefail
build=$1
program=${2:-sphere640}
runs=${3:-21}
window="$build/tests/window_finish"
headless="$build/tools/sphere-render/sphere-render"

exec {ready}<> <(:)
Xvfb -displayfd "$ready" -noreset -screen 0 "${screen:-1400x1000}x24" -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server"' EXIT
read -r -t 10 -u "$ready" display
export DISPLAY=":$display"

micros() {  # wall time of one run of the command, in µs
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

: >/tmp/window_timing.$$.w
: >/tmp/window_timing.$$.h
for _ in $(seq "$runs"); do
    micros timeout 20 "$window" "$program" >>/tmp/window_timing.$$.w
    micros timeout 20 "$headless" "$program" >>/tmp/window_timing.$$.h
done
w=$(median </tmp/window_timing.$$.w)
h=$(median </tmp/window_timing.$$.h)
rm -f /tmp/window_timing.$$.w /tmp/window_timing.$$.h
echo "$program: window ${w} us, sphere-render ${h} us, ratio $(awk -v w="$w" -v h="$h" 'BEGIN {printf "%.2f", w / h}')"
