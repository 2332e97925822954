# SOURCE_DATE_EPOCH, the time a reproducible build stamps on what it makes (the times of the
# files in a package), taken as Debian's tools take it: from the environment where it is set,
# else from the date of the changelog's last entry, so two builds of one commit give the same
# bytes.
#
# Included when configuring (by the packaging files, and by the Windows toolchain file before any
# project, hence no PROJECT_*), it sets SPHERE_SOURCE_DATE_EPOCH and
# CPACK_SPHERE_SOURCE_DATE_EPOCH, and adds itself to CPack's pre-build scripts; run there, it puts
# that time in CPack's environment, where its archive writer reads it, unless the environment
# already has one.
if(CPACK_TEMPORARY_DIRECTORY)
  if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SPHERE_SOURCE_DATE_EPOCH}")
  endif()
  return()
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(SPHERE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  # The last entry's signature line: " -- NAME <ADDRESS>  Fri, 25 Dec 2026 18:00:00 +0000"
  cmake_path(SET changelog NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
  file(STRINGS ${changelog} signature REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" date "${signature}")
  execute_process(COMMAND date -u -d "${date}" +%s
                  OUTPUT_VARIABLE SPHERE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed)
  if(failed OR NOT SPHERE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "The changelog's last entry has no date that date(1) reads: '${date}'")
  endif()
endif()
set(CPACK_SPHERE_SOURCE_DATE_EPOCH ${SPHERE_SOURCE_DATE_EPOCH})
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_FILE})
