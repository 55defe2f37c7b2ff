# Builds with whichever emscripten is installed: em-config tells where its own CMake
# toolchain lives.
find_program(LINETRAIL_EM_CONFIG em-config REQUIRED)
execute_process(
  COMMAND ${LINETRAIL_EM_CONFIG} EMSCRIPTEN_ROOT
  OUTPUT_VARIABLE linetrail_emscripten_root
  OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
include(${linetrail_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
