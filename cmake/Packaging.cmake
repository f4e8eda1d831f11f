# The Debian package: cmake --build <dir> --target package (or cpack in <dir>)
# writes qot2009_<version>_<arch>.deb. dpkg-shlibdeps (dpkg-dev) works out the
# libraries' packages; the listed Depends are what it cannot see: the font the
# window layout is measured against and Qt's Russian texts, both loaded at run
# time. The X11 platform plugin ships in libqt6gui6, which shlibdeps finds;
# the Wayland one is only recommended, as Qt falls back to XWayland.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qot2009)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${QOT_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "${QOT_PUBLISHER} <qot2009@example.org>")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "exact powers of numbers, a mathematics reference in Russian")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[A one-window reference that lists the exact powers of 26 bases, from 2 to 97,
up to the 150th, each written out in full. The program is in Russian.

Справочник по математике «Степени чисел»: точные значения степеней 26
оснований от 2 до 97 с показателем до 150, каждое записано полностью.]=])

# Reproducible: CPack stamps every file and member of the .deb with
# SOURCE_DATE_EPOCH when it is set. When the builder has not set it, it is the
# project's own release date, the date of the newest entry of pkg/changelog,
# so two builds of one version give the same bytes wherever and whenever they
# run (pkg_reproducible checks it).
file(STRINGS ${PROJECT_SOURCE_DIR}/pkg/changelog QOT_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" QOT_RELEASE_DATE "${QOT_CHANGELOG_TRAILER}")
execute_process(COMMAND date -u -d "${QOT_RELEASE_DATE}" +%s
    OUTPUT_VARIABLE QOT_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "# Written by cmake/Packaging.cmake.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR \"\$ENV{SOURCE_DATE_EPOCH}\" STREQUAL \"\")
    set(ENV{SOURCE_DATE_EPOCH} ${QOT_RELEASE_EPOCH}) # ${QOT_RELEASE_DATE}
endif()
")

include(CPack)
