# The zip for Windows users: the three programs, stripped, a README.txt for them, the licence
# and the licences of what is linked into the programs, the texts with Windows' line ends, all
# in one folder; nothing else is needed on Windows 10 or 11. `cpack --preset windows` makes
# build/windows/package/sphere-VERSION-windows-x86_64.zip, the same bytes from every build of a
# commit (SOURCE_DATE_EPOCH, cmake/source_date_epoch.cmake, for the programs' and the zip's time
# stamps; the zip's times are local time, as the format has them).
install(TARGETS sphere640 sphere320 sphere-render RUNTIME DESTINATION .)

# A text file of the zip from source with CRLF line ends, @VARIABLES@ replaced where asked.
set(SPHERE_ZIP_TEXTS ${PROJECT_BINARY_DIR}/zip-texts)
function(sphere_zip_text source destination)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} not found: the Windows zip needs it (${ARGN})")
  endif()
  file(READ ${source} text)
  if("CONFIGURE" IN_LIST ARGN)
    string(CONFIGURE "${text}" text @ONLY)
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${SPHERE_ZIP_TEXTS}/${destination} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  cmake_path(GET destination PARENT_PATH folder)
  if(folder STREQUAL "")
    set(folder .)
  endif()
  install(FILES ${SPHERE_ZIP_TEXTS}/${destination} DESTINATION ${folder})
endfunction()
sphere_zip_text(${PROJECT_SOURCE_DIR}/docs/windows-zip-readme.txt README.txt CONFIGURE)
sphere_zip_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
# From the libraries' Debian packages and libpng's source (tools/windows/build-dependencies.sh).
sphere_zip_text(${SPHERE_WINDOWS_DEPENDENCIES}/share/licenses/libpng/LICENSE licenses/libpng.txt
                "run tools/windows/build-dependencies.sh")
sphere_zip_text(/usr/share/doc/libz-mingw-w64-dev/copyright licenses/zlib.txt
                "apt-get install libz-mingw-w64-dev")
sphere_zip_text(/usr/share/doc/mingw-w64-x86-64-dev/copyright licenses/mingw-w64-and-winpthreads.txt
                "apt-get install mingw-w64-x86-64-dev")
sphere_zip_text(/usr/share/doc/gcc-mingw-w64-base/copyright licenses/gcc-runtime.txt
                "apt-get install gcc-mingw-w64-base")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME sphere)
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "glass sphere over a checkerboard, drawn exactly as on a DOS PC's VGA")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# strip writes SOURCE_DATE_EPOCH into the PE header as the linker does (else the time of the
# strip), and every file and folder of the zip is dated at it
set(CPACK_SPHERE_SOURCE_DATE_EPOCH ${SPHERE_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/windows-package-dates.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/windows-package-dates.cmake)
include(CPack)
