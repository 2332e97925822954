# The web build: both programs as a static site, build/web/site/, and their tests in a real
# browser. The backend is platform/web alone.
set(SPHERE_BACKENDS web)
add_subdirectory(core)
add_subdirectory(platform)
add_subdirectory(apps)
if(SPHERE_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/web)
endif()
