# A cross build for 64-bit Windows with Debian's MinGW-w64 compilers, the -posix ones (the
# -win32 ones have no std::thread); its programs and tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)  # for the libraries built for it
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# MinGW's own tree, and the libraries tools/windows/build-dependencies.sh builds for it.
set(SPHERE_WINDOWS_DEPENDENCIES ${CMAKE_CURRENT_LIST_DIR}/../build/windows-dependencies)
cmake_path(NORMAL_PATH SPHERE_WINDOWS_DEPENDENCIES)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${SPHERE_WINDOWS_DEPENDENCIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine in a prefix of the build's own, quiet: never the user's ~/.wine, also when the tests
# are listed during the build. The prefix is made on first use, without Wine's Mono and Gecko
# (the programs need neither, and it would offer to download them), and without its menu
# builder, which would write desktop entries into the home folder.
find_program(SPHERE_ENV env REQUIRED)
find_program(SPHERE_WINE wine REQUIRED)
set(SPHERE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SPHERE_ENV} WINEPREFIX=${SPHERE_WINE_PREFIX} WINEDEBUG=-all
                                  WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe= ${SPHERE_WINE})

# Nothing but the system's DLLs: the C++ runtime, libgcc and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
