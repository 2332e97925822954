#!/usr/bin/env bash
# The libraries a cross build for one Debian architecture links, for cmake/cross-toolchain.cmake:
#   tools/cross/sysroot.sh ARCH [--window]
# Run as root, after the packages of .ci/packages-cross. Where the architecture's packages are
# those of the host's release (the security suite carries i386, armhf, arm64 and ppc64el), they
# are installed by Debian's multiarch. Where the archive has older ones (s390x and mips64el: two
# versions of a Multi-Arch: same package cannot be installed side by side), they are unpacked
# into build/sysroot/ARCH instead; where it has none (riscv64 in Debian 12), zlib and libpng
# are built there from Debian's sources (a deb-src line is needed), GoogleTest from the
# googletest package's tree and Highway from its source package. --window adds SDL, Xlib and
# libdecor's plugin (the title bar under Wayland), for the window programs (arm64). The
# sysroot's libraries are static only.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
arch=${1:?usage: tools/cross/sysroot.sh ARCH [--window]}
window=${2:-}
if [[ -n $window && $window != --window ]]; then
    echo "usage: tools/cross/sysroot.sh ARCH [--window]" >&2
    exit 2
fi
sysroot=$root/build/sysroot/$arch
jobs=${JOBS:-$(nproc)}
apt_install() {
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "$@" >/dev/null
}

case $arch in
i386 | armhf | arm64 | ppc64el) how=multiarch ;;
s390x | mips64el) how=unpack ;;
riscv64) how=source ;;
*)
    echo "sysroot: $arch is not one of i386 armhf arm64 ppc64el s390x mips64el riscv64" >&2
    exit 2
    ;;
esac

if [[ -f $sysroot/done${window:+-window} ]]; then
    echo "sysroot: $arch already made in $sysroot"
    exit 0
fi
mkdir -p "$sysroot"

libraries=(libpng-dev libgtest-dev libhwy-dev)
if [[ $how != source ]] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    dpkg --add-architecture "$arch"
    apt-get update -qq
fi

case $how in
multiarch)
    packages=("${libraries[@]/%/:$arch}")
    [[ -n $window ]] && packages+=("libsdl2-dev:$arch" "libx11-dev:$arch"
                                   "libdecor-0-plugin-1-cairo:$arch")
    apt_install "${packages[@]}"
    touch "$sysroot/multiarch"
    ;;
unpack)
    # the packages and the libraries they are made of, from the archive's newest version
    download=$sysroot/debs
    mkdir -p "$download"
    (cd "$download" && apt-get download -qq -o APT::Sandbox::User=root \
        "${libraries[@]/%/:$arch}" "libpng16-16:$arch" "zlib1g-dev:$arch" "zlib1g:$arch" \
        "libhwy1:$arch")
    for deb in "$download"/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
    ;;
source)
    triplet=riscv64-linux-gnu
    work=$sysroot/source
    mkdir -p "$work"
    toolchain=$work/toolchain.cmake
    cat >"$toolchain" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CMAKE_C_COMPILER $triplet-gcc)
set(CMAKE_CXX_COMPILER $triplet-g++)
set(CMAKE_FIND_ROOT_PATH $sysroot/usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
    # Debian's newest source of a package that the mirror has, unpacked in the work folder
    fetch_source() {
        local version
        for version in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -rV); do
            if (cd "$work" && apt-get source -qq "$1=$version" >apt-source.log 2>&1); then
                unpacked=$(find "$work" -maxdepth 1 -type d -name "$1-*" | head -n1)
                return
            fi
        done
        cat "$work/apt-source.log" >&2
        echo "sysroot: apt-get source $1 failed (is there a deb-src line?)" >&2
        exit 1
    }
    configure() {
        cmake -S "$1" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$sysroot/usr" -DCMAKE_INSTALL_LIBDIR="lib/$triplet" \
            -DCMAKE_POSITION_INDEPENDENT_CODE=ON "${@:3}" >/dev/null
        cmake --build "$2" -j"$jobs" >/dev/null
        cmake --install "$2" >/dev/null
    }
    # zlib's own configure script (Debian's source lacks what its CMake build needs on Windows)
    fetch_source zlib
    (cd "$unpacked" && CHOST=$triplet ./configure --static --prefix="$sysroot/usr" \
        --libdir="$sysroot/usr/lib/$triplet" >/dev/null && make -s -j"$jobs" install >/dev/null)
    fetch_source libpng1.6
    configure "$unpacked" "$work/png-build" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
        -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
        -DZLIB_USE_STATIC_LIBS=ON
    configure /usr/src/googletest "$work/gtest-build" -DBUILD_GMOCK=OFF
    fetch_source highway
    configure "$unpacked" "$work/hwy-build" -DHWY_ENABLE_TESTS=OFF \
        -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_CONTRIB=OFF \
        -DBUILD_SHARED_LIBS=OFF
    ;;
esac

# Static libraries only: the programs then run with the cross compiler's C library alone.
if [[ $how != multiarch ]]; then
    find "$sysroot/usr/lib" \( -name 'libpng*.so' -o -name 'libz.so' \) -delete
fi
touch "$sysroot/done${window:+-window}"
echo "sysroot: $arch made in $sysroot ($how)"
