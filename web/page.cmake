# The page: the game as index.html, index.js, index.wasm and index.data (the
# asset pack, mounted where the native game finds it: its working folder).
file(GLOB_RECURSE web_asset_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/assets/*")
set(web_assets "${CMAKE_CURRENT_BINARY_DIR}/web-assets")
add_custom_command(OUTPUT "${web_assets}.stamp"
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/web/pack_assets.sh" "${CMAKE_CURRENT_SOURCE_DIR}/assets" "${web_assets}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${web_assets}.stamp"
  DEPENDS ${web_asset_files} "${CMAKE_CURRENT_SOURCE_DIR}/web/pack_assets.sh"
  COMMENT "The page's asset pack")
add_custom_target(hollowdrawn_web_assets DEPENDS "${web_assets}.stamp")
add_dependencies(hollowdrawn hollowdrawn_web_assets)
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
  # SHELL: keeps CMake from folding the second --pre-js into the first.
  "SHELL:--pre-js ${CMAKE_CURRENT_SOURCE_DIR}/web/page.js"
  "SHELL:--pre-js ${CMAKE_CURRENT_SOURCE_DIR}/web/rtc.js"
  --preload-file "${web_assets}@/game")
target_link_options(hollowdrawn PRIVATE ${web_flags})
set_target_properties(hollowdrawn PROPERTIES OUTPUT_NAME index SUFFIX .html
  LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/web/shell.html;${CMAKE_CURRENT_SOURCE_DIR}/web/page.js;${CMAKE_CURRENT_SOURCE_DIR}/web/rtc.js;${web_assets}.stamp")
