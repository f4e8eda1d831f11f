# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX threads).
# Used by scripts/build-qt-windows.sh for Qt itself and, through
# windows-toolchain.cmake, by the program's windows preset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QOT_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QOT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QOT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QOT_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QOT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config would otherwise hand the host's Linux libraries to the cross build.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${QOT_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
