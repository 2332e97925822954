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

# The same bytes from every build of a commit: the PE header's time stamp is SOURCE_DATE_EPOCH
# (binutils' linker and strip take it from the environment), and the code names no path of the
# source tree (assertions name files from the tree's top).
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
set(CMAKE_C_LINKER_LAUNCHER ${SPHERE_ENV} SOURCE_DATE_EPOCH=${SPHERE_SOURCE_DATE_EPOCH})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_C_LINKER_LAUNCHER})
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH SPHERE_SOURCE_TREE)
set(CMAKE_C_FLAGS_INIT "-ffile-prefix-map=${SPHERE_SOURCE_TREE}/=")
set(CMAKE_CXX_FLAGS_INIT "-ffile-prefix-map=${SPHERE_SOURCE_TREE}/=")
