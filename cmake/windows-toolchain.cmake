# The windows preset: the program for 64-bit Windows against the static Qt
# that scripts/build-qt-windows.sh builds, its tests run under Wine.
#
# The Qt prefix: QOT_WINDOWS_QT (a cache or environment variable), else where
# scripts/build-qt-windows.sh installs it by default.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

if(NOT QOT_WINDOWS_QT AND DEFINED ENV{QOT_WINDOWS_QT})
    set(QOT_WINDOWS_QT $ENV{QOT_WINDOWS_QT})
endif()
if(NOT QOT_WINDOWS_QT)
    execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-qt-windows.sh --print-prefix
        OUTPUT_VARIABLE QOT_WINDOWS_QT OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT EXISTS ${QOT_WINDOWS_QT}/.complete)
    message(FATAL_ERROR "No Qt for Windows in ${QOT_WINDOWS_QT}: run bash scripts/build-qt-windows.sh first")
endif()
set(QOT_WINDOWS_QT ${QOT_WINDOWS_QT} CACHE PATH "The static Qt for Windows (scripts/build-qt-windows.sh)")
list(APPEND CMAKE_FIND_ROOT_PATH ${QOT_WINDOWS_QT})
list(APPEND CMAKE_PREFIX_PATH ${QOT_WINDOWS_QT})
# A static program links Qt's plugins (the windows platform, the styles) from
# their CMake packages, which Debian's Qt 6.8 source leaves unread unless
# asked (6.4 reads them regardless).
set(QT_SKIP_AUTO_PLUGIN_INCLUSION OFF)

# One static exe: no libgcc, libstdc++ or winpthread DLL beside it. No link
# time in the PE header, so two builds give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# Tests run under wine64 (cmake/wine-run.cmake gives QtTest's output back).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_LIST_DIR}/wine-run.cmake --)
