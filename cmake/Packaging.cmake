# The Debian package: cmake --build <dir> --target package (or cpack in <dir>)
# writes qot2009_<version>_<arch>.deb. dpkg-shlibdeps (dpkg-dev) works out the
# libraries' packages; the listed Depends are what it cannot see: the font the
# window layout is measured against and Qt's Russian texts, both loaded at run
# time. The X11 platform plugin ships in libqt6gui6, which shlibdeps finds;
# the Wayland one is only recommended, as Qt falls back to XWayland.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qot2009)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QOT 2009 developers")
set(CPACK_PACKAGE_CONTACT "QOT 2009 developers <qot2009@example.org>")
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

include(CPack)
