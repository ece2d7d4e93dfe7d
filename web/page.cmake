# The page: the game as index.html, index.js, index.wasm and index.data (the
# asset pack, mounted where the native game finds it: its working folder).
# Asyncify lets the frame loop's waits hand the page its control back, so
# every mode keeps its own loop.
set(web_flags
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=131072
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=[callMain,FS,IDBFS,ENV]"
  # SDL's audio calls these two; a response file, since CMake would double
  # their dollar signs on the command line.
  "@${CMAKE_CURRENT_SOURCE_DIR}/web/link.rsp"
  -sMINIFY_HTML=0 -lidbfs.js
  --shell-file "${CMAKE_CURRENT_SOURCE_DIR}/web/shell.html"
  --pre-js "${CMAKE_CURRENT_SOURCE_DIR}/web/page.js"
  --preload-file "${CMAKE_CURRENT_SOURCE_DIR}/assets@/game")
target_link_options(hollowdrawn PRIVATE ${web_flags})
set_target_properties(hollowdrawn PROPERTIES OUTPUT_NAME index SUFFIX .html
  LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/web/shell.html;${CMAKE_CURRENT_SOURCE_DIR}/web/page.js")
