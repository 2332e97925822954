# A cross build for one Debian architecture, named by SPHERE_CROSS_ARCH (i386, armhf, arm64,
# ppc64el, s390x, mips64el, riscv64), with Debian's cross compiler for it; its programs and tests
# run under qemu-user. The libraries come from Debian's multiarch where the target's packages
# install beside the host's, else from the build's own sysroot, build/sysroot/ARCH, which
# tools/cross/sysroot.sh ARCH makes either way.
if(NOT SPHERE_CROSS_ARCH)
  set(SPHERE_CROSS_ARCH "$ENV{SPHERE_CROSS_ARCH}")  # a try_compile's project reads this again
endif()
set(ENV{SPHERE_CROSS_ARCH} "${SPHERE_CROSS_ARCH}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SPHERE_CROSS_ARCH)

# Debian's name: the compiler's prefix, the multiarch folder, the processor, qemu-user's name,
# the program loader.
set(architectures
    "i386:i686-linux-gnu:i386-linux-gnu:i686:i386:/lib/ld-linux.so.2"
    "armhf:arm-linux-gnueabihf:arm-linux-gnueabihf:armv7l:arm:/lib/ld-linux-armhf.so.3"
    "arm64:aarch64-linux-gnu:aarch64-linux-gnu:aarch64:aarch64:/lib/ld-linux-aarch64.so.1"
    "ppc64el:powerpc64le-linux-gnu:powerpc64le-linux-gnu:ppc64le:ppc64le:/lib64/ld64.so.2"
    "s390x:s390x-linux-gnu:s390x-linux-gnu:s390x:s390x:/lib/ld64.so.1"
    "mips64el:mips64el-linux-gnuabi64:mips64el-linux-gnuabi64:mips64:mips64el:/lib64/ld.so.1"
    "riscv64:riscv64-linux-gnu:riscv64-linux-gnu:riscv64:riscv64:/lib/ld-linux-riscv64-lp64d.so.1")
set(found OFF)
foreach(entry ${architectures})
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 name)
  if(name STREQUAL SPHERE_CROSS_ARCH)
    list(GET entry 1 compilerPrefix)
    list(GET entry 2 multiarch)
    list(GET entry 3 processor)
    list(GET entry 4 qemu)
    list(GET entry 5 loader)
    set(found ON)
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "SPHERE_CROSS_ARCH is '${SPHERE_CROSS_ARCH}', not a Debian architecture "
                      "of: i386 armhf arm64 ppc64el s390x mips64el riscv64")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_CXX_COMPILER ${compilerPrefix}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${multiarch})
if(SPHERE_CROSS_ARCH STREQUAL "armhf")
  # GCC notes that passing Highway's vector types changed in GCC 7.1: nothing here is linked
  # with code of an older compiler
  set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
endif()
# Debian packages for a port carry the architecture's name; for cpack's .deb.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${SPHERE_CROSS_ARCH})

find_program(SPHERE_QEMU qemu-${qemu} REQUIRED)
get_filename_component(sysroot "${CMAKE_CURRENT_LIST_DIR}/../build/sysroot/${SPHERE_CROSS_ARCH}"
                       ABSOLUTE)
if(EXISTS ${sysroot}/multiarch)
  # The multiarch libraries, the loader among them, lie in the host's own tree, so the
  # emulator's root is /. (With the cross compiler's /usr/TRIPLET as its root, qemu-user 7.2
  # hangs in every child that a test forks on arm64.)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SPHERE_QEMU} -L /)
elseif(EXISTS ${sysroot}/usr)
  # The build's own sysroot holds the libraries, static only, so a program needs nothing of it
  # when it runs but the cross compiler's C library, /usr/TRIPLET, whose loader and folder it
  # names itself. (qemu-user's -L /usr/TRIPLET would take that folder for every absolute path
  # that also lies there, / among them: a path walked from / would end in the wrong tree.)
  set(CMAKE_FIND_ROOT_PATH ${sysroot})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--dynamic-linker=/usr/${compilerPrefix}${loader}"
                " -Wl,-rpath,/usr/${compilerPrefix}/lib")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SPHERE_QEMU})
else()
  message(FATAL_ERROR "No libraries for ${SPHERE_CROSS_ARCH}: run tools/cross/sysroot.sh "
                      "${SPHERE_CROSS_ARCH} first")
endif()
