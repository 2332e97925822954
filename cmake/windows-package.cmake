# The zip for Windows users: the three programs, stripped, with the README and the licence, all
# in one folder; nothing else is needed on Windows 10 or 11. `cpack --preset windows` makes
# build/windows/package/sphere-VERSION-windows-x86_64.zip.
install(TARGETS sphere640 sphere320 sphere-render RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME sphere)
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "glass sphere over a checkerboard, drawn exactly as on a DOS PC's VGA")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
