#!/usr/bin/env bash
# The zip as a Windows user unpacks it: exactly the three programs, the README and the licence,
# and the programs run from the unpacked folder alone, in a Wine prefix that has nothing of the
# build's, giving the Linux build's picture.
# Usage: zip_check.sh ZIP LINUX_SPHERE_RENDER WORK_DIR
set -euo pipefail
zip=$(realpath "$1") linux=$(realpath "$2") work=$(realpath -m "$3")
rm -rf "$work"
mkdir -p "$work/unpacked"
python3 -m zipfile -e "$zip" "$work/unpacked"
folder=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d)
contents=$(cd "$folder" && find . -type f | sort | tr '\n' ' ')
expected="./LICENSE ./README.md ./sphere-render.exe ./sphere320.exe ./sphere640.exe "
if [[ $contents != "$expected" ]]; then
    echo "zip_check: the zip holds $contents, not $expected" >&2
    exit 1
fi
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=
status=0
for program in sphere640 sphere320; do
    (cd "$work" && wine "$folder/sphere-render.exe" "$program" --png "$program-windows.png" \
        && "$linux" "$program" --png "$program-linux.png") >/dev/null || status=$?
    cmp "$work/$program-windows.png" "$work/$program-linux.png" || status=1
done
wineserver -k || true
if ((status != 0)); then
    echo "zip_check: the unpacked sphere-render.exe did not give the Linux build's pictures" >&2
    exit 1
fi
echo "zip_check: $(stat -c %s "$zip") bytes, $contents; the unpacked programs run"
