# Options every target of our own gets: strict warnings, and with
# LINETRAIL_WARNINGS_AS_ERRORS (which every preset and CI turn on) treated as errors.
# Off by default, so a newer compiler's new warnings do not break a user's own build.
option(LINETRAIL_WARNINGS_AS_ERRORS "Treat compiler warnings in our own code as errors" OFF)

function(linetrail_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
  # Position-independent code may call its own functions directly and inline them,
  # as no other library replaces them (nor can: the window module exports only its
  # entry).
  if(CMAKE_POSITION_INDEPENDENT_CODE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  endif()
  if(LINETRAIL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
