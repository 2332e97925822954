# The web build: Emscripten's own CMake toolchain, found beside the emcc on the PATH (Debian's
# emscripten package, or an SDK's).
find_program(SPHERE_EMCC emcc REQUIRED)
get_filename_component(sphere_emcc_file ${SPHERE_EMCC} REALPATH)
get_filename_component(sphere_emscripten_root ${sphere_emcc_file} DIRECTORY)
include(${sphere_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
