# Writes README.TXT for DOS, in DOS's line ends, with what LTVIDEO keeps resident:
# everything below __resident_end of its map, the PSP included.
#   cmake -DMAP=ltvideo.elf.map -DIN=README.TXT.in -DOUT=README.TXT -P make_readme.cmake
file(STRINGS ${MAP} resident REGEX "__resident_end = ")
string(REGEX MATCH "0x[0-9a-fA-F]+" resident "${resident}")
if(NOT resident)
  message(FATAL_ERROR "no __resident_end in ${MAP}")
endif()
math(EXPR RESIDENT_BYTES "${resident}" OUTPUT_FORMAT DECIMAL)
configure_file(${IN} ${OUT} @ONLY NEWLINE_STYLE DOS)
