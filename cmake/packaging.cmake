# Installing and packaging: the programs with their man pages, desktop entries and icons, the
# README, the changelog and the copyright file. `cpack --preset release` makes a .deb of it.
include(GNUInstallDirs)

find_program(SPHERE_GZIP gzip REQUIRED)

# Installs the file made in the build tree compressed, as Debian keeps documents: no name or
# time stamp inside, so the same bytes on every build.
function(sphere_install_compressed file destination)
  cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${PROJECT_BINARY_DIR} OUTPUT_VARIABLE name)
  add_custom_command(OUTPUT ${file}.gz
                     COMMAND ${SPHERE_GZIP} -9 -n -f -k ${file}
                     DEPENDS ${file}
                     COMMENT "Compressing ${name}"
                     VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} target)
  add_custom_target(compressed_${target} ALL DEPENDS ${file}.gz)
  install(FILES ${file}.gz DESTINATION ${destination})
endfunction()

# Installs the hand-written man page docs/man/PAGE (sphere640.1, ...) with the project's version
# filled in.
function(sphere_install_man_page page)
  string(REGEX MATCH "[^.]+$" section ${page})
  set(configured ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page} ${configured} @ONLY)
  sphere_install_compressed(${configured} ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

# The README with the pictures and the design notes it links to, and the changelog.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/design.md docs/figures.md docs/architectures.md docs/sphere640.png
              docs/sphere320.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
configure_file(changelog ${PROJECT_BINARY_DIR}/changelog COPYONLY)
sphere_install_compressed(${PROJECT_BINARY_DIR}/changelog ${CMAKE_INSTALL_DOCDIR})

# The changelog's last entry names this version, and its signature is the package's Maintainer
# (a name and an address).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
                                                               ${PROJECT_SOURCE_DIR}/changelog)
file(STRINGS ${PROJECT_SOURCE_DIR}/changelog entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "The changelog's last entry, '${entry}', is not version ${PROJECT_VERSION}'s")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/changelog signature REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- (.*>)  .*" "\\1" SPHERE_MAINTAINER "${signature}")

# The copyright file in Debian's machine-readable format, its licence text taken from LICENSE:
# the lines after the copyright line, indented, an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)\n+(.*[^\n])" found "${licence}")
if(NOT found)
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDERS' before its terms")
endif()
set(SPHERE_COPYRIGHT "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" SPHERE_LICENCE_TERMS "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " SPHERE_LICENCE_TERMS " ${SPHERE_LICENCE_TERMS}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sphere)
set(CPACK_PACKAGE_CONTACT "${SPHERE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "glass sphere over a checkerboard, drawn exactly as on a DOS PC's VGA")
# Wrapped as the package's description is shown, in 80 columns; an empty line starts a paragraph.
set(CPACK_PACKAGE_DESCRIPTION [[
sphere640 and sphere320 are two small programs, first written for DOS, that
draw one still picture each: a transparent glass sphere standing in front of a
checkerboard, seen head-on, the board bent through the glass and, toward the
rim, mirrored in its front surface. Every pixel is the exact average of 4 x 4
samples.

The picture builds up row by row while you watch, on an emulated VGA shown in
a window (X11 or Wayland); a key ends the program. sphere640 draws 640 x 480
pixels in 16 colours, shades of red; sphere320 draws 320 x 200 pixels in 64
grey levels.

sphere-render runs either program without a display and saves its screen as a
PNG file or as raw colour indices.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(SPHERE_WITH_SDL)
  # the window programs load SDL at run time, where dpkg-shlibdeps cannot see it
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libsdl2-2.0-0)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_STRIP_PROGRAM ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_package_programs.cmake)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
