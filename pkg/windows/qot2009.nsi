; The Windows installer: a per-user install of the program into
; %LOCALAPPDATA%\Programs\QOT 2009, a Start-menu shortcut and an uninstaller
; registered for the current user. Built by tools/make_installer.py, which
; gives it these defines:
;   QOT_VERSION    the version, as 1.0.0
;   QOT_PUBLISHER  who publishes the program
;   QOT_ICON       the program's icon (.ico), also the installer's
;   QOT_FILES      a list of QOT_FILE and QOT_FOLDER lines: what ships
;   QOT_OUTFILE    the installer to write
; Both the installer and the uninstaller also run silently (/S).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; The installed files get the time they are installed at, not the build
; tree's file times, so that the installer's bytes do not depend on them.
SetDateSave off
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh

!define QOT_NAME "QOT 2009"
!define QOT_DISPLAY_NAME "QOT 2009 (справочник по математике)"
!define QOT_SHORTCUT "$SMPROGRAMS\Степени чисел.lnk"
!define QOT_EXE "qot2009.exe"
!define QOT_UNINSTALLER "uninstall.exe"
!define QOT_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\qot2009"

Name "${QOT_NAME}"
OutFile "${QOT_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${QOT_NAME}"
; An update goes where the installed version is.
InstallDirRegKey HKCU "${QOT_UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${QOT_VERSION}.0"
VIFileVersion "${QOT_VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "${QOT_NAME}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${QOT_VERSION}"
VIAddVersionKey /LANG=1049 "CompanyName" "${QOT_PUBLISHER}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "© ${QOT_PUBLISHER}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка ${QOT_DISPLAY_NAME}"
VIAddVersionKey /LANG=1049 "FileVersion" "${QOT_VERSION}"

!define MUI_ICON "${QOT_ICON}"
!define MUI_UNICON "${QOT_ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${QOT_EXE}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; What ships: QOT_FILE "folder" "name" "source" puts the file source at
; $INSTDIR\folder\name ("" is $INSTDIR itself); QOT_FOLDER "folder" names
; each folder below $INSTDIR, the deepest first.
!macro QOT_FILE FOLDER NAME SOURCE
    SetOutPath "$INSTDIR\${FOLDER}"
    File "/oname=${NAME}" "${SOURCE}"
!macroend
!macro QOT_FOLDER FOLDER
!macroend

Function .onInit
    SetShellVarContext current
FunctionEnd

; An installed version, older or not, is removed first by its own
; uninstaller, silently and in place (_?=), so that no file of it is left.
Function RemoveInstalled
    ReadRegStr $0 HKCU "${QOT_UNINSTALL_KEY}" "InstallLocation"
    StrCmp $0 "" done
    IfFileExists "$0\${QOT_UNINSTALLER}" 0 done
    ExecWait '"$0\${QOT_UNINSTALLER}" /S _?=$0'
    Delete "$0\${QOT_UNINSTALLER}"
    RMDir "$0"
done:
FunctionEnd

Section
    Call RemoveInstalled
    !include "${QOT_FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${QOT_UNINSTALLER}"
    CreateShortCut "${QOT_SHORTCUT}" "$INSTDIR\${QOT_EXE}" "" "$INSTDIR\${QOT_EXE}" 0

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegStr HKCU "${QOT_UNINSTALL_KEY}" "DisplayName" "${QOT_DISPLAY_NAME}"
    WriteRegStr HKCU "${QOT_UNINSTALL_KEY}" "DisplayVersion" "${QOT_VERSION}"
    WriteRegStr HKCU "${QOT_UNINSTALL_KEY}" "Publisher" "${QOT_PUBLISHER}"
    WriteRegStr HKCU "${QOT_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${QOT_EXE}"
    WriteRegDWORD HKCU "${QOT_UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegStr HKCU "${QOT_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${QOT_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${QOT_UNINSTALLER}"'
    WriteRegStr HKCU "${QOT_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${QOT_UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${QOT_UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${QOT_UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

; Removes exactly what the installer made: a folder goes only once it is
; empty, so that nothing else the user put there is lost.
Section Uninstall
    !macroundef QOT_FILE
    !macro QOT_FILE FOLDER NAME SOURCE
        Delete "$INSTDIR\${FOLDER}\${NAME}"
    !macroend
    !macroundef QOT_FOLDER
    !macro QOT_FOLDER FOLDER
        RMDir "$INSTDIR\${FOLDER}"
    !macroend
    !include "${QOT_FILES}"
    Delete "$INSTDIR\${QOT_UNINSTALLER}"
    RMDir "$INSTDIR"
    ; Made by the install when this was the first program of the user's own.
    RMDir "$LOCALAPPDATA\Programs"
    Delete "${QOT_SHORTCUT}"
    DeleteRegKey HKCU "${QOT_UNINSTALL_KEY}"
SectionEnd
