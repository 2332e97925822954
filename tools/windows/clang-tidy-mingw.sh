#!/usr/bin/env bash
# clang-tidy for the Windows build's sources: Clang told the MinGW-w64 target and the -posix
# compiler's C++ headers, which it does not find by itself. For tools/lint/run-clang-tidy.sh:
#   CLANG_TIDY=$PWD/tools/windows/clang-tidy-mingw.sh tools/lint/run-clang-tidy.sh build/windows platform/windows
set -euo pipefail
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
exec "${REAL_CLANG_TIDY:-clang-tidy}" --extra-arg=--target=x86_64-w64-mingw32 \
    --extra-arg=-nostdinc++ \
    --extra-arg=-isystem"$gcc_dir/include/c++" \
    --extra-arg=-isystem"$gcc_dir/include/c++/x86_64-w64-mingw32" \
    --extra-arg=-isystem/usr/x86_64-w64-mingw32/include "$@"
