# putPixel, the drawing's innermost call, leads from the core to the backend's emulated adapter,
# which is chosen when linking. Link-time optimization of the two libraries on either side
# (sphere_inline_at_link) inlines the adapter's pixel write into the loop that draws a row: a
# call a pixel cost the fast renderer about a third of its time, and a WebAssembly engine about as
# much as putPixel's body. The DOS build calls the BIOS there and goes without; so does Clang,
# whose objects for it the system's linker cannot read without a plugin.
include(CheckIPOSupported)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND SPHERE_TARGET MATCHES "^(linux|windows)$")
  check_ipo_supported(RESULT SPHERE_LINK_TIME_INLINING OUTPUT reason LANGUAGES CXX)
  if(NOT SPHERE_LINK_TIME_INLINING)
    message(STATUS "No link-time optimization with this compiler: ${reason}")
  endif()
else()
  set(SPHERE_LINK_TIME_INLINING OFF)
endif()

function(sphere_inline_at_link target)
  if(SPHERE_TARGET STREQUAL "web")
    target_compile_options(${target} PRIVATE -flto)  # Emscripten's linker takes such objects
  elseif(SPHERE_LINK_TIME_INLINING)
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION TRUE)
  endif()
endfunction()
