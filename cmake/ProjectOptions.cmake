# Options every target of our own gets: strict warnings, treated as errors.
function(linetrail_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror)
endfunction()
