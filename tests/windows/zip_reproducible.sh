#!/usr/bin/env bash
# The zip's bytes depend on the commit alone: a second build of the same commit, from a clone in
# another folder (with the libraries the first built, tools/windows/build-dependencies.sh),
# gives a byte-identical zip.
# Usage: zip_reproducible.sh ZIP WORK_DIR   (run from the source tree, as committed)
set -euo pipefail
zip=$(realpath "$1") work=$(realpath -m "$2")
source=$PWD
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    echo "zip_reproducible: the tree has uncommitted changes; the clone would not have them" >&2
    exit 1
fi
rm -rf "$work"
git clone -q "$source" "$work/sphere"
mkdir -p "$work/sphere/build/windows-dependencies"
cp -a "$source"/build/windows-dependencies/{bin,include,lib,share,done} \
    "$work/sphere/build/windows-dependencies/"
(cd "$work/sphere" &&
    cmake --preset windows -DSPHERE_BUILD_TESTS=OFF >/dev/null &&
    cmake --build --preset windows -j"$(nproc)" >/dev/null &&
    cpack --preset windows >/dev/null)
second=$(find "$work/sphere/build/windows/package" -maxdepth 1 -name '*.zip')
if ! cmp "$zip" "$second"; then
    echo "zip_reproducible: $second differs from $zip" >&2
    exit 1
fi
echo "zip_reproducible: $(basename "$zip"), $(stat -c %s "$zip") bytes, the same from $work/sphere"
rm -rf "$work"
