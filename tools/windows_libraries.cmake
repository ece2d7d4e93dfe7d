# The Windows build links the cross-built libraries statically, so one .exe
# needs only the system's DLLs. They become the same PkgConfig:: targets the
# Linux build gets from pkg_check_modules. SDL2 comes through its CMake
# package; its companions' packages would look for the outside decoders they
# were built without, so their archives are named directly.
find_package(SDL2 REQUIRED CONFIG)
set(sdl2_companions)
foreach(name SDL2_image SDL2_ttf SDL2_mixer freetype)
  find_library(${name}_ARCHIVE NAMES lib${name}.a REQUIRED)
  list(APPEND sdl2_companions ${${name}_ARCHIVE})
endforeach()
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${sdl2_companions} SDL2::SDL2-static)

pkg_check_modules(ENET REQUIRED libenet)
add_library(PkgConfig::ENET INTERFACE IMPORTED)
target_include_directories(PkgConfig::ENET INTERFACE ${ENET_STATIC_INCLUDE_DIRS})
target_link_libraries(PkgConfig::ENET INTERFACE ${ENET_STATIC_LDFLAGS})

# The router's port mapping: archives compiled by tools/windows-libs.sh
# without their own builds, so the static-library defines are given here.
find_library(MINIUPNPC_ARCHIVE NAMES libminiupnpc.a REQUIRED)
find_path(MINIUPNPC_INCLUDE_DIR miniupnpc/miniupnpc.h REQUIRED)
add_library(PkgConfig::MINIUPNPC INTERFACE IMPORTED)
target_include_directories(PkgConfig::MINIUPNPC INTERFACE ${MINIUPNPC_INCLUDE_DIR})
target_compile_definitions(PkgConfig::MINIUPNPC INTERFACE MINIUPNP_STATICLIB NATPMP_STATICLIB)
target_link_libraries(PkgConfig::MINIUPNPC INTERFACE ${MINIUPNPC_ARCHIVE} ws2_32 iphlpapi)
find_library(NATPMP_ARCHIVE NAMES libnatpmp.a REQUIRED)
set(NATPMP_LIBRARY ${NATPMP_ARCHIVE} ws2_32 iphlpapi)  # after it on the link line
