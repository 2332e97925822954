# sphere-render of the host's release build: the DOS and web test builds, which cannot build it
# themselves, take their reference pictures from it.
set(SPHERE_RENDER "${PROJECT_SOURCE_DIR}/build/release/tools/sphere-render/sphere-render"
    CACHE FILEPATH "sphere-render of the host build, which gives the reference pictures")
if(NOT EXISTS ${SPHERE_RENDER})
  message(WARNING "sphere-render not found at ${SPHERE_RENDER}: build the release preset "
                  "before running the tests, or set SPHERE_RENDER")
endif()
