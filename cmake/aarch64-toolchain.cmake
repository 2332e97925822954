# A cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, against the :arm64
# packages of Debian's multiarch; its programs and tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The multiarch libraries, the loader /lib/ld-linux-aarch64.so.1 among them, lie in the host's
# own tree, so the emulator's root is /. (With the cross compiler's /usr/aarch64-linux-gnu as
# its root, qemu-user 7.2 hangs in every child that a test forks.)
find_program(SPHERE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SPHERE_QEMU_AARCH64} -L /)
