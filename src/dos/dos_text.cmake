# Copies a text file (it holds no @VARIABLES@) with DOS's line ends: cmake -DIN=... -DOUT=... -P dos_text.cmake
configure_file(${IN} ${OUT} @ONLY NEWLINE_STYLE DOS)
