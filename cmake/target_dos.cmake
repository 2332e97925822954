# The DOS build: SPHERE64.COM and SPHERE32.COM from the same core, and their tests on an emulated
# PC. The backend is platform/dos alone.
set(SPHERE_BACKENDS dos)
add_subdirectory(core)
add_subdirectory(platform)
add_subdirectory(apps)
if(SPHERE_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/dos)
endif()
