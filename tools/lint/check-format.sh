#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it (.clang-format),
# and shows the difference. Run from anywhere; checks the sources of every folder of the tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
clang_format=${CLANG_FORMAT:-clang-format}

status=0
while IFS= read -r -d '' file; do
    if ! "$clang_format" --style=file "$file" |
            diff -u --label "$file" --label "$file (formatted)" "$file" -; then
        status=1
    fi
done < <(find core platform apps tools tests \
             -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "$status" -ne 0 ]; then
    echo "check-format: the files above differ from .clang-format; run: clang-format -i FILE" >&2
fi
exit "$status"
