#!/usr/bin/env bash
# Checks the installed package as a user meets it: the programs on the PATH, linked as Debian
# links them, the same picture as the build's, the man pages, the desktop entries with their
# icons, the AppStream metadata, the README (every link of it found), the copyright file and the
# changelog, and the window programs from /usr/bin on an X server of their own, with a real key
# press.
# Usage: installed_check.sh BUILD_DIR   (after installing the .deb that BUILD_DIR made)
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
servers=()
cleanup() {
    for server in "${servers[@]}"; do kill "$server" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "installed package: $*" >&2; exit 1; }
cd "$work"  # nothing from the build tree but its sphere-render, for the reference pictures

for program in sphere640 sphere320 sphere-render; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
done

# Linked as Debian links programs: position-independent, against the shared C library (and
# sphere-render against libpng), with a read-only relocation table bound at start-up.
for program in sphere640 sphere320 sphere-render; do
    binary=/usr/bin/$program
    [ "$(readelf -h "$binary" | awk '$1 == "Type:" {print $2}')" = DYN ] ||
        fail "$program is not position-independent: $(file -b "$binary")"
    readelf -l "$binary" | grep -q 'Requesting program interpreter' ||
        fail "$program is not dynamically linked: $(file -b "$binary")"
    readelf -l "$binary" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
    readelf -d "$binary" | grep -Eq 'FLAGS_1.* NOW' || fail "$program is not bound at start-up"
done
readelf -d /usr/bin/sphere-render | grep -q 'Shared library: \[libpng16.so.16\]' ||
    fail "sphere-render is not linked against the system's libpng"

# sphere-render: the build's pictures, byte for byte, and the build's version
for profile in sphere640 sphere320; do
    sphere-render "$profile" --png "installed-$profile.png" >/dev/null
    "$build/tools/sphere-render/sphere-render" "$profile" --png "built-$profile.png" >/dev/null
    cmp "installed-$profile.png" "built-$profile.png" || fail "sphere-render draws $profile differently"
done
[ "$(sphere-render --version)" = "$("$build/tools/sphere-render/sphere-render" --version)" ] ||
    fail "sphere-render --version differs from the build's"

# man pages, found by man and formatted without a warning (where groff has its output
# devices: minimal images may leave groff's files out, and then no page can be formatted)
formatting=yes
groff -Tascii </dev/null >/dev/null 2>&1 || formatting=no
[ "$formatting" = yes ] || echo "installed package: groff cannot format here, man pages only found" >&2
for page in 1:sphere640 1:sphere320 1:sphere-render; do
    section=${page%%:*} name=${page#*:}
    found=$(man -w "$name" 2>&1) || true
    [ "$found" = "/usr/share/man/man$section/$name.$section.gz" ] ||
        fail "man -w $name finds '$found'"
    if [ "$formatting" = yes ]; then
        warnings=$(MANWIDTH=80 man --warnings "$section" "$name" 2>&1 >/dev/null) ||
            fail "man $section $name fails: $warnings"
        [ -z "$warnings" ] || fail "man $section $name: $warnings"
    fi
done

# desktop entries, valid, each starting its program and showing its own icon
for program in sphere640 sphere320; do
    entry=/usr/share/applications/$program.desktop
    desktop-file-validate "$entry" || fail "$entry is not valid"
    grep -qx "Exec=$program" "$entry" || fail "$entry does not start $program"
    grep -qx "Icon=$program" "$entry" || fail "$entry does not name the icon $program"
    for size in 32 48 64 128 256; do
        icon=/usr/share/icons/hicolor/${size}x$size/apps/$program.png
        [ "$(identify -format %wx%h "$icon")" = "${size}x$size" ] || fail "no $size-pixel icon $icon"
    done
done
# AppStream metadata for software centres, valid with not even a pedantic hint, each naming its
# program's desktop entry (without the network: its addresses are not fetched)
for program in sphere640 sphere320; do
    metainfo=/usr/share/metainfo/org.example.$program.metainfo.xml
    report=$(appstreamcli validate --pedantic --no-net --strict "$metainfo" 2>&1) ||
        fail "$metainfo is not valid: $report"
    ! grep -q '^[EWIP]: ' <<<"$report" || fail "$metainfo: $report"
    grep -q "<launchable type=\"desktop-id\">$program.desktop</launchable>" "$metainfo" ||
        fail "$metainfo does not name $program.desktop"
done
[ -s /usr/share/doc/sphere/README.md ] || fail "no README in /usr/share/doc/sphere"
# every link of the installed documents to a file names one the package installed
while IFS= read -r document; do
    while IFS= read -r target; do
        case "$target" in *://* | mailto:*) continue ;; esac
        target=${target%%#*}
        [ -z "$target" ] || [ -e "$(dirname "$document")/$target" ] ||
            fail "$document links to $target, which the package does not hold"
    done < <(grep -o '\]([^)]*)' "$document" | sed 's/^](//; s/)$//')
done < <(find /usr/share/doc/sphere -name '*.md')
grep -qx 'License: Expat' /usr/share/doc/sphere/copyright || fail "the copyright file names no licence"
version=$(sphere-render --version | head -1)
version=${version#sphere-render }
case "$(zcat /usr/share/doc/sphere/changelog.gz | head -1)" in
    "sphere ($version) "*) ;;
    *) fail "the changelog's last entry is not version $version's" ;;
esac

# The window programs from /usr/bin: each shows its picture under its own name, on a screen
# where the largest whole scale is 1, its title then says the picture is finished, and Escape
# ends it with status 1.
window_check() {
    local program=$1 screen=$2
    exec {ready}<> <(:)
    Xvfb -displayfd "$ready" -noreset -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
    servers+=($!)
    local display
    read -r -t 10 -u "$ready" display || fail "Xvfb did not start"
    export DISPLAY=:$display
    "/usr/bin/$program" >/dev/null 2>"$program.err" &
    local running=$!
    local window
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$running" | head -1) ||
        fail "$program shows no window: $(cat "$program.err")"
    case "$(xdotool getwindowname "$window")" in
        "$program" | "$program — press a key") ;;
        *) fail "$program's window is titled '$(xdotool getwindowname "$window")'" ;;
    esac
    local differing=unknown
    for _ in $(seq 100); do  # until the picture is finished, 20 s at most
        import -window "$window" "$program-window.png" 2>/dev/null || true
        differing=$(compare -metric AE "$program-window.png" "installed-$program.png" null: 2>&1 ||
                    true)
        [ "$differing" = 0 ] && break
        sleep 0.2
    done
    [ "$differing" = 0 ] || fail "$program's window differs from its picture at $differing pixels"
    local title=
    for _ in $(seq 100); do
        title=$(xdotool getwindowname "$window")
        [ "$title" = "$program — press a key" ] && break
        sleep 0.2
    done
    [ "$title" = "$program — press a key" ] || fail "$program's title at the closing wait is '$title'"
    xdotool windowfocus --sync "$window"
    xdotool key Escape  # through the server, as a keyboard sends it
    xdotool keyup Escape  # a key still held when the window closes would repeat into the next run
    local status=0
    timeout 20 tail --pid="$running" -f /dev/null || fail "$program did not end after Escape"
    wait "$running" || status=$?
    [ "$status" = 1 ] || fail "$program ended with status $status after Escape, not 1"
}
window_check sphere640 800x600
window_check sphere320 400x300
echo "installed package: programs, pictures, man pages, desktop entries and documents as built"
