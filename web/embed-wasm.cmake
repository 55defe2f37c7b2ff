# Writes the core's WebAssembly (WASM) as a classic script (OUT) that sets
# linetrailCoreWasm to its base64 text: the page compiles it once and hands the
# compiled module to its worker, and a script needs no fetch, so the page still opens
# from disk.
#   cmake -DWASM=linetrail-core.wasm -DOUT=linetrail-wasm.js -P embed-wasm.cmake
execute_process(COMMAND base64 -w 0 ${WASM} OUTPUT_VARIABLE encoded RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "base64 could not read ${WASM}")
endif()
file(WRITE ${OUT} "// The core's WebAssembly, as base64 (made by the build from linetrail-core.wasm).\n"
                  "var linetrailCoreWasm = '${encoded}';\n")
