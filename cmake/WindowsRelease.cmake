# The Windows release, two forms of one list of files (QOT_WINDOWS_MEMBERS):
# the stripped qot2009.exe, a short Russian README.txt and the licences of
# what the exe carries (qot_windows_carries below).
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

# What the exe carries, each part with the files of its licence as the
# release holds them (NAME=PATH): the one list of both. Every licence named
# here ships, and windows-licences.txt in the build tree lists them, one
# PART<tab>NAME=PATH a line, for the release's tests.
set(QOT_WINDOWS_LICENCES)
set(QOT_WINDOWS_LICENCE_TABLE "")
function(qot_windows_carries part)
    foreach(licence IN LISTS ARGN)
        list(APPEND QOT_WINDOWS_LICENCES ${licence})
        string(APPEND QOT_WINDOWS_LICENCE_TABLE "${part}\t${licence}\n")
    endforeach()
    set(QOT_WINDOWS_LICENCES ${QOT_WINDOWS_LICENCES} PARENT_SCOPE)
    set(QOT_WINDOWS_LICENCE_TABLE "${QOT_WINDOWS_LICENCE_TABLE}" PARENT_SCOPE)
endfunction()
set(QOT_QT_LICENCES ${QOT_WINDOWS_QT}/share/licenses/qtbase)
qot_windows_carries("the program" LICENSE.txt=${PROJECT_SOURCE_DIR}/LICENSE)
qot_windows_carries("Qt"
    licenses/Qt/copyright.txt=${QOT_QT_LICENCES}/copyright
    licenses/Qt/LGPL-3.0-only.txt=${QOT_QT_LICENCES}/LGPL-3.0-only.txt
    licenses/Qt/GPL-2.0-only.txt=${QOT_QT_LICENCES}/GPL-2.0-only.txt
    licenses/Qt/GPL-3.0-only.txt=${QOT_QT_LICENCES}/GPL-3.0-only.txt)
# The embedded font's licence, where its package documents it (Debian 13's
# fonts-liberation2 only brings fonts-liberation).
find_file(QOT_FONT_LICENCE copyright PATHS /usr/share/doc/fonts-liberation2 /usr/share/doc/fonts-liberation
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
qot_windows_carries("Liberation Sans" licenses/LiberationSans.txt=${QOT_FONT_LICENCE})
# Its C runtime and winpthreads, linked static. GCC's own runtime (libgcc,
# libstdc++) asks for no notice: its runtime library exception.
qot_windows_carries("the MinGW-w64 runtime" licenses/mingw-w64.txt=/usr/share/doc/mingw-w64-x86-64-dev/copyright)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/windows-licences.txt CONTENT "${QOT_WINDOWS_LICENCE_TABLE}" @ONLY)

set(QOT_WINDOWS_MEMBERS
    qot2009.exe=${QOT_ZIP_EXE}
    README.txt=${PROJECT_SOURCE_DIR}/pkg/windows/README.txt
    ${QOT_WINDOWS_LICENCES})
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
