# The Windows build links the cross-built libraries statically, so one .exe
# needs only the system's DLLs. Their pkg-config static flags become the same
# PkgConfig:: targets the Linux build gets from pkg_check_modules.
pkg_check_modules(SDL2 REQUIRED sdl2 SDL2_image SDL2_ttf SDL2_mixer)
pkg_check_modules(ENET REQUIRED libenet)
foreach(lib SDL2 ENET)
  add_library(PkgConfig::${lib} INTERFACE IMPORTED)
  # SDL2main would bring its own WinMain and rename main(): the game has
  # its own main(), and says itself whether it is a windowed program.
  set(flags ${${lib}_STATIC_LDFLAGS})
  list(REMOVE_ITEM flags -lSDL2main -mwindows)
  set(cflags ${${lib}_STATIC_CFLAGS_OTHER})
  list(REMOVE_ITEM cflags -Dmain=SDL_main)
  target_include_directories(PkgConfig::${lib} INTERFACE ${${lib}_STATIC_INCLUDE_DIRS})
  target_compile_options(PkgConfig::${lib} INTERFACE ${cflags})
  target_link_options(PkgConfig::${lib} INTERFACE -static)
  target_link_libraries(PkgConfig::${lib} INTERFACE ${flags})
endforeach()
