# Installing and packaging: the programs with their man pages, desktop entries and icons, and the
# README. `cpack --preset release` makes a .deb of it.
include(GNUInstallDirs)

find_program(SPHERE_GZIP gzip REQUIRED)

# Installs the hand-written man page docs/man/PAGE (sphere640.6, ...) with the project's version
# filled in, compressed as Debian keeps man pages.
function(sphere_install_man_page page)
  string(REGEX MATCH "[^.]+$" section ${page})
  set(configured ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page} ${configured} @ONLY)
  add_custom_command(OUTPUT ${configured}.gz
                     COMMAND ${SPHERE_GZIP} -9 -n -f -k ${configured}
                     DEPENDS ${configured}
                     COMMENT "Compressing the man page ${page}"
                     VERBATIM)
  add_custom_target(man_page_${page} ALL DEPENDS ${configured}.gz)
  install(FILES ${configured}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

# The README with the pictures and the design notes it links to.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/design.md docs/sphere640.png docs/sphere320.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sphere)
set(CPACK_PACKAGE_CONTACT "The sphere developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "glass sphere over a checkerboard, drawn exactly as on a DOS PC's VGA")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "sphere640 and sphere320 draw one still picture each, a transparent glass sphere in "
       "front of a checkerboard, bent and mirrored, row by row in a window on an emulated "
       "VGA: 640 x 480 in 16 red colours, and 320 x 200 in 64 grey levels. sphere-render "
       "draws the same pictures without a display and saves them as PNG files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(SPHERE_WITH_SDL)
  # the window programs load SDL at run time, where dpkg-shlibdeps cannot see it
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libsdl2-2.0-0)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
