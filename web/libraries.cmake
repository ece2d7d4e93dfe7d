# The browser build's libraries: archives tools/web.sh built from Debian's
# sources into HOLLOWDRAWN_WEB_PREFIX, linked by path under the names the
# native build gets from pkg-config.
set(HOLLOWDRAWN_WEB_PREFIX "" CACHE PATH "Where tools/web.sh installed the browser's libraries")
if(NOT EXISTS "${HOLLOWDRAWN_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "HOLLOWDRAWN_WEB_PREFIX (${HOLLOWDRAWN_WEB_PREFIX}) holds no libSDL2.a: build through tools/web.sh")
endif()

set(web_lib "${HOLLOWDRAWN_WEB_PREFIX}/lib")
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 INTERFACE
  "${HOLLOWDRAWN_WEB_PREFIX}/include/SDL2" "${HOLLOWDRAWN_WEB_PREFIX}/include")
target_link_libraries(PkgConfig::SDL2 INTERFACE
  "${web_lib}/libSDL2_ttf.a" "${web_lib}/libfreetype.a" "${web_lib}/libSDL2_mixer.a"
  "${web_lib}/libSDL2_image.a" "${web_lib}/libSDL2.a")

add_library(PkgConfig::ENET INTERFACE IMPORTED)
target_include_directories(PkgConfig::ENET INTERFACE "${HOLLOWDRAWN_WEB_PREFIX}/include")
target_link_libraries(PkgConfig::ENET INTERFACE "${web_lib}/libenet.a")
