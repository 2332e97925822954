# The Linux build, on this machine or for another Debian architecture: the window programs
# through SDL, sphere-render, the Debian package, and the tests. The backends are platform/posix
# (standard output, files), the headless one and, with SPHERE_WITH_SDL, the SDL window.

# Debian's hardening, as dpkg-buildflags gives it with hardening=+all: position-independent
# programs, the stack protector, checked format strings, the C library's fortified functions
# (they need the optimizer, so not in a build without one) and a read-only relocation table
# bound at start-up.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

set(SPHERE_BACKENDS posix headless)
if(SPHERE_WITH_SDL)
  find_package(SDL2 REQUIRED)  # for the window backend, its programs and their tests
  list(APPEND SPHERE_BACKENDS sdl)
endif()
include(cmake/packaging.cmake)

# A tool is installed with its man page.
function(sphere_linux_tool target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  sphere_install_man_page(${target}.1)
endfunction()

add_subdirectory(core)
add_subdirectory(platform)
add_subdirectory(tools)
if(SPHERE_WITH_SDL)
  add_subdirectory(apps)
endif()
if(SPHERE_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
