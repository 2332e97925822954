#!/usr/bin/env bash
# The libraries the Windows build links, built for MinGW-w64 from Debian's own sources, since
# Debian packages none of them for it but zlib: libpng from its source package, GoogleTest from
# libgtest-dev's source tree. Installed, static, under build/windows-dependencies, where
# cmake/windows-toolchain.cmake looks for them. Needs the source packages of the archive the
# system installs from (apt-get source: "Types: deb deb-src", docs/windows.md), and the packages
# of .ci/packages-windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
prefix=$root/build/windows-dependencies
work=$prefix/source
toolchain=$root/cmake/windows-toolchain.cmake
jobs=${JOBS:-$(nproc)}

if [[ -f $prefix/done && -f $prefix/share/licenses/libpng/LICENSE ]]; then
    echo "windows dependencies: already built in $prefix"
    exit 0
fi
rm -rf "$prefix"
mkdir -p "$work"
cd "$work"

# Only the libraries: no tests, no programs, no shared libraries.
configure() {
    cmake -S "$1" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${@:3}" >/dev/null
    cmake --build "$2" -j"$jobs" >/dev/null
    cmake --install "$2" >/dev/null
}

# The newest version the sources list offers; an older one where a mirror lacks it.
fetched=false
for version in $(apt-cache showsrc libpng1.6 | sed -n 's/^Version: //p' | sort -rV); do
    if apt-get source -qq "libpng1.6=$version" >apt-source.log 2>&1; then
        fetched=true
        break
    fi
done
if ! $fetched; then
    [[ -s apt-source.log ]] && cat apt-source.log >&2
    cat >&2 <<'HINT'
windows dependencies: apt-get source libpng1.6 found no source package. Debian 12 lists its
archives in /etc/apt/sources.list.d/debian.sources: make each "Types: deb" line there read
"Types: deb deb-src" (or, with a /etc/apt/sources.list, add a deb-src line beside each deb
line), then run apt-get update and this script again (docs/windows.md).
HINT
    exit 1
fi
libpng=$(find . -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)
configure "$libpng" png-build \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
# its licence, for the zip of the programs it is linked into
install -D -m 644 "$libpng/LICENSE" "$prefix/share/licenses/libpng/LICENSE"

configure /usr/src/googletest gtest-build -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF

touch "$prefix/done"
