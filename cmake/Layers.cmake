# Layers the build enforces. Each folder of src/ is one layer and one target, and its
# headers are included by folder ("graphics/framebuffer.h"). A layer's target puts in
# its public include path a directory of its own holding a single entry, a link named
# after the folder; it reaches the layers below only through the targets it links. So
# a layer sees its own headers and those of the layers it links, and an include that
# runs upward, or sideways to a layer it does not link, fails to compile.

# linetrail_layer(TARGET): makes TARGET, the library defined in the current src/
# folder, the layer that exposes that folder's headers.
function(linetrail_layer target)
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
  set(include_root ${PROJECT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${include_root})
  # A link, not a copy, so an edited header is seen at once.
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${include_root})
  else()
    target_include_directories(${target} PUBLIC ${include_root})
  endif()
  set_property(GLOBAL APPEND PROPERTY LINETRAIL_LAYERS "${target}=${folder}")
endfunction()

# linetrail_add_layer(NAME <target> SOURCES <file>... [LINKS <item>...]): the library
# of the current src/ folder, with the project's options, as that folder's layer.
# LINKS are public, so the layer's users see the layers it is built on; a PRIVATE
# among them makes the items after it the layer's own (libraries its headers do not
# name).
function(linetrail_add_layer)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME" "SOURCES;LINKS")
  if(NOT ARG_NAME OR NOT ARG_SOURCES)
    message(FATAL_ERROR "linetrail_add_layer needs NAME and SOURCES")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "linetrail_add_layer: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${ARG_NAME} ${ARG_SOURCES})
  if(ARG_LINKS)
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LINKS})
  endif()
  linetrail_target_options(${ARG_NAME})
  linetrail_layer(${ARG_NAME})
endfunction()
