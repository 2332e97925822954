# Read by cpack before it makes the .deb (CPACK_PROJECT_CONFIG_FILE): the tools that find the
# package's Depends must be on the PATH. Without dpkg-shlibdeps CPack would leave out every
# library it finds and still make the package, which could then be installed without them; and
# dpkg-shlibdeps itself needs dpkg from the PATH.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(SPHERE_DPKG_SHLIBDEPS dpkg-shlibdeps NO_CMAKE_SYSTEM_PATH)
  find_program(SPHERE_FILE file NO_CMAKE_SYSTEM_PATH)
  set(missing "")
  if(NOT SPHERE_DPKG_SHLIBDEPS)
    list(APPEND missing "dpkg-shlibdeps (package dpkg-dev)")
  endif()
  if(NOT SPHERE_FILE)
    list(APPEND missing "file (package file)")
  endif()
  if(missing)
    list(JOIN missing " and " missing)
    message(FATAL_ERROR "The .deb's Depends are found with ${missing}, not on the PATH. "
                        "Install them: apt-get install dpkg-dev file")
  endif()
endif()
