# The Windows release, two forms of one list of files (QOT_WINDOWS_MEMBERS):
# the stripped qot2009.exe, a short Russian README.txt and the licences of
# what the exe carries (the program, the static Qt, the embedded Liberation
# Sans, the MinGW-w64 runtime).
#
# cmake --build <dir> --target windows_zip writes qot2009-<version>-win64.zip
# beside the exe. Its bytes depend only on those files: member times are
# SOURCE_DATE_EPOCH, else the release date of pkg/changelog, as for the .deb
# (cmake/Packaging.cmake sets QOT_RELEASE_EPOCH); the PE header carries no
# time: the linker writes none (cmake/windows-toolchain.cmake), and strip,
# which writes the time it runs unless SOURCE_DATE_EPOCH says otherwise, is
# told 0 as the linker wrote.
find_program(QOT_MINGW_STRIP ${QOT_MINGW_TRIPLET}-strip REQUIRED)
if(NOT DEFINED Python3_EXECUTABLE)
    set(Python3_ROOT_DIR /usr)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()

set(QOT_ZIP ${PROJECT_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}-win64.zip)
set(QOT_ZIP_EXE ${PROJECT_BINARY_DIR}/zip/qot2009.exe)
set(QOT_QT_LICENCES ${QOT_WINDOWS_QT}/share/licenses/qtbase)
# The embedded font's licence, where its package documents it (Debian 13's
# fonts-liberation2 only brings fonts-liberation).
find_file(QOT_FONT_LICENCE copyright PATHS /usr/share/doc/fonts-liberation2 /usr/share/doc/fonts-liberation
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(QOT_WINDOWS_MEMBERS
    qot2009.exe=${QOT_ZIP_EXE}
    README.txt=${PROJECT_SOURCE_DIR}/pkg/windows/README.txt
    LICENSE.txt=${PROJECT_SOURCE_DIR}/LICENSE
    licenses/Qt/copyright.txt=${QOT_QT_LICENCES}/copyright
    licenses/Qt/LGPL-3.0-only.txt=${QOT_QT_LICENCES}/LGPL-3.0-only.txt
    licenses/Qt/GPL-2.0-only.txt=${QOT_QT_LICENCES}/GPL-2.0-only.txt
    licenses/Qt/GPL-3.0-only.txt=${QOT_QT_LICENCES}/GPL-3.0-only.txt
    licenses/LiberationSans.txt=${QOT_FONT_LICENCE}
    licenses/mingw-w64.txt=/usr/share/doc/mingw-w64-x86-64-dev/copyright)
set(QOT_WINDOWS_INPUTS)
foreach(member IN LISTS QOT_WINDOWS_MEMBERS)
    string(REGEX REPLACE "^[^=]*=" "" path "${member}")
    list(APPEND QOT_WINDOWS_INPUTS ${path})
endforeach()

add_custom_command(OUTPUT ${QOT_ZIP_EXE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/zip
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
        ${QOT_MINGW_STRIP} --strip-all -o ${QOT_ZIP_EXE} $<TARGET_FILE:qot2009>
    DEPENDS qot2009
    COMMENT "strip qot2009.exe"
    VERBATIM)
add_custom_command(OUTPUT ${QOT_ZIP}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_zip.py --epoch ${QOT_RELEASE_EPOCH}
        ${QOT_ZIP} ${QOT_WINDOWS_MEMBERS}
    DEPENDS ${QOT_WINDOWS_INPUTS} ${PROJECT_SOURCE_DIR}/tools/make_zip.py
    COMMENT "zip ${PROJECT_NAME}-${PROJECT_VERSION}-win64.zip"
    VERBATIM)
add_custom_target(windows_zip DEPENDS ${QOT_ZIP})

# cmake --build <dir> --target windows_installer writes
# qot2009-<version>-win64-setup.exe beside the exe (pkg/windows/qot2009.nsi,
# through tools/make_installer.py): a per-user install of the same files.
# Its bytes depend only on those files too: it stores no file times, and
# makensis copies its stubs as Debian's nsis ships them.
find_program(QOT_MAKENSIS makensis REQUIRED)
set(QOT_INSTALLER ${PROJECT_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}-win64-setup.exe)
set(QOT_INSTALLER_ICON ${PROJECT_SOURCE_DIR}/pkg/icons/${QOT_APP_ID}.ico)
add_custom_command(OUTPUT ${QOT_INSTALLER}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_installer.py --makensis ${QOT_MAKENSIS}
        --version ${PROJECT_VERSION} --publisher ${QOT_PUBLISHER} --icon ${QOT_INSTALLER_ICON}
        ${QOT_INSTALLER} ${QOT_WINDOWS_MEMBERS}
    DEPENDS ${QOT_WINDOWS_INPUTS} ${QOT_INSTALLER_ICON} ${PROJECT_SOURCE_DIR}/tools/make_installer.py
        ${PROJECT_SOURCE_DIR}/pkg/windows/qot2009.nsi
    COMMENT "makensis ${PROJECT_NAME}-${PROJECT_VERSION}-win64-setup.exe"
    VERBATIM)
add_custom_target(windows_installer DEPENDS ${QOT_INSTALLER})
