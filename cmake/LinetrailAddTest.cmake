# linetrail_add_test(NAME <name> SOURCES <file>...
#                    [LIBRARIES <target>...]
#                    [EXECUTABLES <target>...]
#                    [TIMEOUT <seconds>]
#                    [PROPERTIES <test property> <value>...])
#
# Builds the GoogleTest program <name> from SOURCES with the project's options,
# linked with LIBRARIES, the test-support libraries and gtest_main, and adds each of
# its tests to CTest. Each executable target in EXECUTABLES is built first, and its
# path is passed to the program as a string macro named after it: linetrail as
# LINETRAIL_EXE, linetrail-host as LINETRAIL_HOST_EXE (upper case, '-' as '_',
# then _EXE). TIMEOUT (seconds; CTest's default when not given) and PROPERTIES apply
# to every test of it.
function(linetrail_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;TIMEOUT" "SOURCES;LIBRARIES;EXECUTABLES;PROPERTIES")
  if(NOT ARG_NAME OR NOT ARG_SOURCES)
    message(FATAL_ERROR "linetrail_add_test needs NAME and SOURCES")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "linetrail_add_test: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_TIMEOUT)
    list(APPEND ARG_PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()

  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES} linetrail_test_support
    linetrail_test_assertions GTest::gtest_main)
  linetrail_target_options(${ARG_NAME})
  foreach(executable IN LISTS ARG_EXECUTABLES)
    string(TOUPPER "${executable}" macro)
    string(REPLACE "-" "_" macro "${macro}")
    target_compile_definitions(${ARG_NAME} PRIVATE
      "${macro}_EXE=\"$<TARGET_FILE:${executable}>\"")
    add_dependencies(${ARG_NAME} ${executable})
  endforeach()
  # Listing the tests runs the program at build time: give it room on a busy machine.
  if(ARG_PROPERTIES)
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
