# The Windows build: the three programs as .exe files for 64-bit Windows, linked statically
# against the MinGW runtime and the libraries built for it, the zip, and their tests under Wine.
# The backends are platform/windows (standard output, files, the Win32 window) and the headless
# one.
set(ZLIB_USE_STATIC_LIBS ON)
enable_language(RC)  # the window programs' icons
set(SPHERE_BACKENDS windows headless)
add_subdirectory(core)
add_subdirectory(platform)
add_subdirectory(tools)
add_subdirectory(apps)
include(cmake/windows-package.cmake)
if(SPHERE_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
