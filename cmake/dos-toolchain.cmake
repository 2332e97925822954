# The DOS programs: real-mode code from the host's g++ (the 32-bit headers and libraries that
# -m16 uses come from lib32stdc++-12-dev and libc6-dev-i386), no C library, one .COM file each.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)  # nothing links without the DOS start-up

set(SPHERE_TARGET_DOS ON CACHE BOOL "Build the DOS programs SPHERE64.COM and SPHERE32.COM" FORCE)

# The target's flags are compile and link options, which a user's CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS add to rather than replace; they also reach CMake's own checks, which
# read this file again.
# -march=i386: later instructions (cmov, fcomi, ...) hang the machines the programs are for.
# -ffloat-store: a binary64 variable is rounded to binary64 when it is assigned, although the
# x87 computes with a 64-bit significand.
add_compile_options(
    -m16 -march=i386 -ffreestanding -fno-pic -fno-pie -fno-exceptions -fno-rtti
    -fno-math-errno -ffloat-store -fno-stack-protector -fcf-protection=none
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
    -ffunction-sections -fdata-sections)
add_link_options(-m16 -nostdlib -static -no-pie -Wl,--build-id=none -Wl,--gc-sections
                 -Wl,--no-warn-rwx-segments)
# -O2 alone: CMake would append its own -O3 to a CMAKE_CXX_FLAGS_RELEASE_INIT.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG"
    CACHE STRING "Flags used by the compiler during release builds.")
