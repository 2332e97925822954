#!/usr/bin/env bash
# Checks a cross-built .deb on this machine: its sphere640 and sphere320, unpacked and started
# under the target's emulator on an X server of their own, each show the picture that the
# package's own sphere-render draws, pixel for pixel, and Escape ends them with status 1.
# Usage: cross_window_check.sh DEB EMULATOR [EMULATOR_OPTION...]   (e.g. qemu-aarch64 -L /)
set -euo pipefail
deb=$(realpath "$1")
shift
emulator=("$@")
work=$(mktemp -d)
servers=()  # the X servers started, ended with the work folder
trap 'kill "${servers[@]}" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "cross-built package: $*" >&2; exit 1; }
cd "$work"
dpkg-deb -x "$deb" root

for program_and_screen in sphere640:800x600 sphere320:400x300; do
    program=${program_and_screen%:*}
    "${emulator[@]}" root/usr/bin/sphere-render "$program" --png "$program.png" >/dev/null
    exec {ready}<> <(:)
    Xvfb -displayfd "$ready" -noreset -screen 0 "${program_and_screen#*:}x24" -nolisten tcp \
        >/dev/null 2>&1 &
    servers+=($!)
    read -r -t 10 -u "$ready" display || fail "Xvfb did not start"
    export DISPLAY=:$display
    SPHERE_PACE=0 "${emulator[@]}" "root/usr/bin/$program" >/dev/null 2>"$program.err" &
    running=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$running" | head -1) ||
        fail "$program shows no window: $(cat "$program.err")"
    differing=unknown
    for _ in $(seq 300); do  # until the picture is finished, a minute at most
        import -window "$window" "$program-window.png" 2>/dev/null || true
        differing=$(compare -metric AE "$program-window.png" "$program.png" null: 2>&1 || true)
        [ "$differing" = 0 ] && break
        sleep 0.2
    done
    [ "$differing" = 0 ] || fail "$program's window differs from its picture at $differing pixels"
    xdotool windowfocus --sync "$window" key Escape keyup Escape
    status=0
    timeout 30 tail --pid="$running" -f /dev/null || fail "$program did not end after Escape"
    wait "$running" || status=$?
    [ "$status" = 1 ] || fail "$program ended with status $status after Escape, not 1"
done
echo "cross-built package: both window programs show their exact pictures under ${emulator[0]}"
