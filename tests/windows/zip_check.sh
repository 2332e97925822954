#!/usr/bin/env bash
# The zip as a Windows user unpacks it: exactly the three programs, README.txt, LICENSE.txt and
# the licences of the linked libraries, every text with CRLF line ends only; and the programs
# run from the unpacked folder alone, in a Wine prefix that has nothing of the build's, giving
# the Linux build's picture.
# Usage: zip_check.sh ZIP LINUX_SPHERE_RENDER WORK_DIR
set -euo pipefail
zip=$(realpath "$1") linux=$(realpath "$2") work=$(realpath -m "$3")
rm -rf "$work"
mkdir -p "$work/unpacked"
python3 -m zipfile -e "$zip" "$work/unpacked"
folder=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d)
contents=$(cd "$folder" && find . -type f | sort | tr '\n' ' ')
expected="./LICENSE.txt ./README.txt ./licenses/gcc-runtime.txt ./licenses/libpng.txt "
expected+="./licenses/mingw-w64-and-winpthreads.txt ./licenses/zlib.txt ./sphere-render.exe "
expected+="./sphere320.exe ./sphere640.exe "
if [[ $contents != "$expected" ]]; then
    echo "zip_check: the zip holds $contents, not $expected" >&2
    exit 1
fi
for text in "$folder"/*.txt "$folder"/licenses/*.txt; do
    # as many CRs as LFs, and each line's last character a CR
    lines=$(tr -cd '\n' <"$text" | wc -c)
    if ((lines == 0 || lines != $(tr -cd '\r' <"$text" | wc -c) ||
        lines != $(grep -c $'\r$' "$text"))); then
        echo "zip_check: $text is empty or not all CRLF line ends" >&2
        exit 1
    fi
done
for words in "sphere640.exe" "command-line tool" "SPHERE_PACE" "Escape" "130"; do
    if ! grep -q -- "$words" "$folder/README.txt"; then
        echo "zip_check: README.txt does not say $words" >&2
        exit 1
    fi
done
if ! grep -q "libpng" "$folder/licenses/libpng.txt" ||
    ! grep -qi "zlib" "$folder/licenses/zlib.txt" ||
    ! grep -q "winpthreads" "$folder/licenses/mingw-w64-and-winpthreads.txt"; then
    echo "zip_check: a licence text is not the library's" >&2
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
