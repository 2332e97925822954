#!/usr/bin/env bash
# cpack with dpkg-shlibdeps or file missing from the PATH stops before making anything, and
# names the package to install: never a .deb whose Depends leave out the libraries it links.
# Usage: missing_tools_check.sh CPACK CPACK_CONFIG_FILE
set -euo pipefail
cpack=$1 config=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "cpack without $1: $2" >&2; exit 1; }

# a PATH with one of the two tools, then with neither
check() {
    local lacking=$1 package=$2 status=0 output
    output=$(PATH=$work/bin "$cpack" --config "$config" -B "$work/package" 2>&1) || status=$?
    output=$(tr -s ' \n' '  ' <<<"$output")  # CMake wraps its messages
    [ "$status" != 0 ] || fail "$lacking" "it succeeded: $output"
    grep -q "apt-get install dpkg-dev file" <<<"$output" || fail "$lacking" "no install command: $output"
    grep -q "(package $package)" <<<"$output" || fail "$lacking" "the package $package not named: $output"
    [ -z "$(find "$work/package" -name '*.deb' 2>/dev/null)" ] || fail "$lacking" "a .deb was made"
}
mkdir "$work/bin"
if file=$(command -v file); then
    ln -s "$file" "$work/bin/file"
    check dpkg-shlibdeps dpkg-dev
    rm "$work/bin/file"
fi
if shlibdeps=$(command -v dpkg-shlibdeps); then
    ln -s "$shlibdeps" "$work/bin/dpkg-shlibdeps"
    check file file
    rm "$work/bin/dpkg-shlibdeps"
fi
check "dpkg-shlibdeps and file" dpkg-dev
echo "cpack names what it lacks and makes no package"
