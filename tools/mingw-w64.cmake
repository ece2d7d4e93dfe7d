# Cross-building for 64-bit Windows with Debian's MinGW-w64. The -posix
# compilers: the win32 thread model has no std::thread in GCC 12.
# HOLLOWDRAWN_WINDOWS_PREFIX names the folder of the cross-built libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HOLLOWDRAWN_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${HOLLOWDRAWN_WINDOWS_PREFIX})
set(CMAKE_PREFIX_PATH ${HOLLOWDRAWN_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the cross-built libraries, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} ${HOLLOWDRAWN_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Every program links the C and C++ runtimes in: it needs only Windows's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Tests and test discovery run the programs under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
