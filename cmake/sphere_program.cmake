# sphere_program(NAME DESCRIPTION text DOS_NAME name) makes the program NAME from
# apps/NAME/main.cpp for the target being built (SPHERE_TARGET): it links the core and hands
# the program to sphere_KIND_program, which its backend defines beside its code (platform/*/
# CMakeLists.txt) and which links that backend, names the program and installs it. DESCRIPTION
# is what Windows shows for the .exe; DOS_NAME the .COM file's 8.3 name.
function(sphere_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;DOS_NAME" "")
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE core)
  cmake_language(CALL sphere_${SPHERE_TARGET}_program ${name} "${arg_DESCRIPTION}" ${arg_DOS_NAME})
endfunction()

# sphere_tool(NAME DESCRIPTION text ICON_OF program) finishes the tool NAME, made by its own
# CMakeLists.txt, for the target being built: installed with its man page on Linux, given its
# resources (DESCRIPTION, and the icon of the window program ICON_OF) on Windows.
function(sphere_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;ICON_OF" "")
  cmake_language(CALL sphere_${SPHERE_TARGET}_tool ${name} "${arg_DESCRIPTION}" ${arg_ICON_OF})
endfunction()
