# Tools a group of tests needs: where one is missing, the tests say what they lack and are
# counted as skipped, unless the build asks for them all (as CI does).

# Of the pairs "tool variable" given after required and what, the tools whose variable holds
# no program, in out_var. When some are missing and required is true, configuring stops,
# naming them after what.
function(missing_tools out_var required what)
  set(missing "")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs tool variable)
    if(NOT ${variable})
      list(APPEND missing ${tool})
    endif()
  endwhile()
  list(JOIN missing ", " missing)
  if(missing AND ${required})
    message(FATAL_ERROR "${what}: not found: ${missing}")
  endif()
  set(${out_var} "${missing}" PARENT_SCOPE)
endfunction()

# A test that cannot run here: it says what it lacks and is counted as skipped.
function(add_skipped_test name missing)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: not found: ${missing}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: not found")
endfunction()
