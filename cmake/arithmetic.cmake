# Inside each formula a 64-bit significand: the x87's long double where long double is that
# format, the project's own SoftExtended elsewhere (core/extended_precision.h makes the same
# choice); binary64 exact for every named quantity. Sets SPHERE_HAS_X87_LONG_DOUBLE and
# prints the choice; a build whose arithmetic would not be exact fails here.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT SPHERE_TARGET_DOS)
  # Where binary64 is evaluated in the x87's registers (32-bit x86 without SSE2), a value is
  # rounded to binary64 only where it is stored: every floating-point variable is stored
  # (-ffloat-store), and the square root is the C library's, which rounds once to binary64
  # (the compiler's inline fsqrt rounds at 64 bits and then at 53: now and then one unit low).
  check_cxx_source_compiles([[
#if __FLT_EVAL_METHOD__ != 2
#error binary64 is not evaluated at the x87's precision
#endif
int main() { return 0; }
]] SPHERE_BINARY64_ON_X87)
  set(arithmeticOptions -ffp-contract=off)
  if(SPHERE_BINARY64_ON_X87)
    list(APPEND arithmeticOptions -ffloat-store -fno-builtin-sqrt)
    add_compile_options(-ffloat-store -fno-builtin-sqrt)
  endif()
  # Proven where the programs run (under the emulator in a cross build), optimised as they are.
  set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
  try_run(arithmeticRun arithmeticCompiles ${CMAKE_BINARY_DIR}/arithmetic-check
          ${CMAKE_CURRENT_LIST_DIR}/arithmetic_check.cpp
          COMPILE_DEFINITIONS ${arithmeticOptions}
          COMPILE_OUTPUT_VARIABLE arithmeticCompileOutput
          RUN_OUTPUT_VARIABLE arithmeticOutput)
  string(STRIP "${arithmeticOutput}" arithmeticOutput)
  if(NOT arithmeticCompiles)
    message(FATAL_ERROR "The arithmetic check did not compile:\n${arithmeticCompileOutput}")
  endif()
  if(NOT arithmeticRun EQUAL 0)
    message(FATAL_ERROR "This build's arithmetic would draw an inexact picture "
                        "(${arithmeticOutput}; options ${arithmeticOptions})")
  endif()
  if(arithmeticOutput STREQUAL "x87")
    set(SPHERE_HAS_X87_LONG_DOUBLE ON)
  else()
    set(SPHERE_HAS_X87_LONG_DOUBLE OFF)
  endif()
else()
  check_cxx_source_compiles([[
#include <limits>
static_assert(std::numeric_limits<long double>::digits == 64 &&
              std::numeric_limits<long double>::max_exponent == 16384);
int main() { return 0; }
]] SPHERE_HAS_X87_LONG_DOUBLE)
endif()

if(SPHERE_OWN_EXTENDED OR NOT SPHERE_HAS_X87_LONG_DOUBLE)
  add_compile_definitions(SPHERE_OWN_EXTENDED=1)
  if(SPHERE_OWN_EXTENDED)
    message(STATUS "Formulas with a 64-bit significand: the project's own SoftExtended "
                   "(SPHERE_OWN_EXTENDED is ON)")
  else()
    message(STATUS "Formulas with a 64-bit significand: the project's own SoftExtended "
                   "(long double here is not the x87 80-bit format)")
  endif()
else()
  message(STATUS "Formulas with a 64-bit significand: the x87's 80-bit long double")
endif()
if(SPHERE_BINARY64_ON_X87)
  message(STATUS "Named binary64 quantities: rounded where stored (binary64 is evaluated on "
                 "the x87 here)")
endif()
