#!/usr/bin/env bash
# clang-tidy with the tree's .clang-tidy over the production code, compiled as the build in
# BUILD_DIR compiles it: configure that build first, it writes compile_commands.json. Any finding
# fails.
#   run-clang-tidy.sh [BUILD_DIR [FOLDER...]]
# BUILD_DIR defaults to build/release, the folders to core platform apps tools; the DOS
# backend, which only the dos preset compiles: run-clang-tidy.sh build/dos platform/dos
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${1:-build/release}
shift || true
folders=("$@")
[ "${#folders[@]}" -gt 0 ] || folders=(core platform apps tools)
clang_tidy=${CLANG_TIDY:-clang-tidy}
jobs=${JOBS:-$(nproc)}

if [ ! -f "$build_dir/compile_commands.json" ]; then
    echo "run-clang-tidy: no $build_dir/compile_commands.json; configure that build first" >&2
    exit 2
fi
# the sources in those folders that the build compiles
mapfile -t files < <(python3 - "$build_dir/compile_commands.json" "${folders[@]}" <<'PY'
import json, os, sys
root = os.getcwd()
folders = [os.path.normpath(f) + os.sep for f in sys.argv[2:]]
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if any(path.startswith(f) for f in folders) and path not in seen:
        seen.add(path)
        print(path)
PY
)
if [ "${#files[@]}" -eq 0 ]; then
    echo "run-clang-tidy: no sources of ${folders[*]} in $build_dir/compile_commands.json" >&2
    exit 2
fi
# Each file's findings are printed together, without the count of the system headers' warnings
# that clang-tidy hides.
# g++'s -ffloat-store, which the DOS build needs, is unknown to clang.
tidy_one='out=$("$0" -p "$1" --quiet --extra-arg=-Wno-ignored-optimization-argument "$2" 2>&1)
status=$?
[ -z "$out" ] || printf "%s\n" "$out" | grep -v -E "^[0-9]+ warnings? generated\.$" || true
exit "$status"'
if ! printf '%s\0' "${files[@]}" |
        xargs -0 -n 1 -P "$jobs" bash -c "$tidy_one" "$clang_tidy" "$build_dir"; then
    echo "run-clang-tidy: findings above (.clang-tidy says which checks run)" >&2
    exit 1
fi
