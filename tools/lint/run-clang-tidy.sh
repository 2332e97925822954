#!/usr/bin/env bash
# clang-tidy with the tree's .clang-tidy over the production code (core/, platform/, apps/,
# tools/), compiled as the build in BUILD_DIR (default build/release) compiles it: configure that
# build first, it writes compile_commands.json. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${1:-build/release}
clang_tidy=${CLANG_TIDY:-clang-tidy}
jobs=${JOBS:-$(nproc)}

if [ ! -f "$build_dir/compile_commands.json" ]; then
    echo "run-clang-tidy: no $build_dir/compile_commands.json; configure that build first" >&2
    exit 2
fi
# the production sources the build compiles (the DOS backend is compiled by the dos preset only)
mapfile -t files < <(python3 - "$build_dir/compile_commands.json" <<'PY'
import json, os, sys
root = os.getcwd()
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if path.split(os.sep)[0] in ("core", "platform", "apps", "tools") and path not in seen:
        seen.add(path)
        print(path)
PY
)
if [ "${#files[@]}" -eq 0 ]; then
    echo "run-clang-tidy: no production sources in $build_dir/compile_commands.json" >&2
    exit 2
fi
# Each file's findings are printed together, without the count of the system headers' warnings
# that clang-tidy hides.
tidy_one='out=$("$0" -p "$1" --quiet "$2" 2>&1); status=$?
[ -z "$out" ] || printf "%s\n" "$out" | grep -v -E "^[0-9]+ warnings? generated\.$" || true
exit "$status"'
if ! printf '%s\0' "${files[@]}" |
        xargs -0 -n 1 -P "$jobs" bash -c "$tidy_one" "$clang_tidy" "$build_dir"; then
    echo "run-clang-tidy: findings above (.clang-tidy says which checks run)" >&2
    exit 1
fi
