#!/usr/bin/env bash
# The libraries the Windows build links, built for MinGW-w64 from Debian's own sources, since
# Debian packages none of them for it but zlib: libpng from its source package, GoogleTest from
# libgtest-dev's source tree. Installed, static, under build/windows-dependencies, where
# cmake/windows-toolchain.cmake looks for them. Needs a deb-src line for the archive the system
# installs from (apt-get source), and the packages of .ci/packages-windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
prefix=$root/build/windows-dependencies
work=$prefix/source
toolchain=$root/cmake/windows-toolchain.cmake
jobs=${JOBS:-$(nproc)}

if [[ -f $prefix/done ]]; then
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
    cat apt-source.log >&2
    echo "windows dependencies: apt-get source libpng1.6 failed (is there a deb-src line?)" >&2
    exit 1
fi
configure "$(find . -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)" png-build \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON

configure /usr/src/googletest gtest-build -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF

touch "$prefix/done"
