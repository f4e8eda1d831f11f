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
;
; Neither overwrites nor deletes a file it did not put there: the installer
; installs into a folder that is missing, empty or holds an install of ours
; (our exe, our uninstaller and the marker QOT_MARKER that the install
; writes), and trusts the registered InstallLocation only when it is such a
; folder. A failed install removes what it copied and registers nothing; an
; uninstall removes the registration only once every file it installed is
; gone. The exit codes, which README's Windows section lists:
!define QOT_EXIT_FAILED 2    ; a file could not be written or removed
!define QOT_EXIT_RUNNING 3   ; the program runs from the folder: nothing changed
!define QOT_EXIT_NOT_OURS 4  ; the folder holds files not of this program: nothing changed
; (0 is done, 1 cancelled by the user.)

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; The installed files get the time they are installed at, not the build
; tree's file times, so that the installer's bytes do not depend on them.
SetDateSave off
RequestExecutionLevel user
ManifestDPIAware true
; A file that cannot be written ends the install (Retry or Cancel; silently,
; Cancel) instead of being skipped.
AllowSkipFiles off

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define QOT_NAME "QOT 2009"
!define QOT_DISPLAY_NAME "QOT 2009 (справочник по математике)"
!define QOT_SHORTCUT "$SMPROGRAMS\Степени чисел.lnk"
!define QOT_EXE "qot2009.exe"
!define QOT_UNINSTALLER "uninstall.exe"
!define QOT_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\qot2009"
; Written into the install folder: that the folder is ours, and the
; outermost folder the install created (Top: the install folder or a parent
; made for /D=; empty when the install folder was there before).
!define QOT_MARKER "qot2009-install.ini"
!define QOT_MARKER_SECTION "qot2009"

Name "${QOT_NAME}"
OutFile "${QOT_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${QOT_NAME}"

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

!define MUI_PAGE_CUSTOMFUNCTION_LEAVE LeaveDirectoryPage
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Var Top        ; the outermost folder this install creates, "" when none
Var Copying    ; 1 from the first file this run copies until it is done
Var Shortcut   ; 1 once this run has made the shortcut
Var Left       ; 1 when a file could not be deleted
Var Long       ; 1 when a path of the install would be too long

; What ships: QOT_FILE "folder" "name" "source" stands for the file source
; at $INSTDIR\folder\name ("" is $INSTDIR itself); QOT_FOLDER "folder"
; names each folder below $INSTDIR, the deepest first. QOT_EACH FILE FOLDER
; does the macro FILE for each file and FOLDER for each folder, with
; QOT_PATH the file's or the folder's path.
!macro QOT_FILE FOLDER NAME SOURCE
    !if "${FOLDER}" == ""
        !define /redef QOT_PATH "$INSTDIR\${NAME}"
    !else
        !define /redef QOT_PATH "$INSTDIR\${FOLDER}\${NAME}"
    !endif
    !insertmacro ${QOT_ON_FILE} "${FOLDER}" "${NAME}" "${SOURCE}"
!macroend
!macro QOT_FOLDER FOLDER
    !define /redef QOT_PATH "$INSTDIR\${FOLDER}"
    !insertmacro ${QOT_ON_FOLDER} "${FOLDER}"
!macroend
!macro QOT_EACH ON_FILE ON_FOLDER
    !define QOT_ON_FILE ${ON_FILE}
    !define QOT_ON_FOLDER ${ON_FOLDER}
    !include "${QOT_FILES}"
    !undef QOT_ON_FILE
    !undef QOT_ON_FOLDER
!macroend

!macro QOT_NOTHING_FOR_FOLDER FOLDER
!macroend
!macro QOT_INSTALL_FILE FOLDER NAME SOURCE
    SetOutPath "$INSTDIR\${FOLDER}"
    File "/oname=${NAME}" "${SOURCE}"
!macroend
; Left is 1 when it stays.
!macro QOT_DELETE_FILE FOLDER NAME SOURCE
    Delete "${QOT_PATH}"
    ${If} ${FileExists} "${QOT_PATH}"
        StrCpy $Left 1
    ${EndIf}
!macroend
!macro QOT_REMOVE_FOLDER FOLDER
    RMDir "${QOT_PATH}"
!macroend
; A file already there at a name the install writes is not ours.
!macro QOT_CHECK_FREE FOLDER NAME SOURCE
    ${If} ${FileExists} "${QOT_PATH}"
        Call RefuseFolder
    ${EndIf}
!macroend
; Windows' own limits without long paths (MAX_PATH with its NUL, and 12
; less for a folder): Long is 1 when a path is longer.
!define QOT_MAX_FILE_PATH 259
!define QOT_MAX_FOLDER_PATH 247
!macro QOT_CHECK_LENGTH LIMIT PATH
    StrLen $R0 "${PATH}"
    ${If} $R0 > ${LIMIT}
        StrCpy $Long 1
    ${EndIf}
!macroend
!macro QOT_CHECK_FILE_LENGTH FOLDER NAME SOURCE
    !insertmacro QOT_CHECK_LENGTH ${QOT_MAX_FILE_PATH} "${QOT_PATH}"
!macroend
!macro QOT_CHECK_FOLDER_LENGTH FOLDER
    !insertmacro QOT_CHECK_LENGTH ${QOT_MAX_FOLDER_PATH} "${QOT_PATH}"
!macroend

; The functions both the installer and the uninstaller call (UN is "" or "un.").
!macro QOT_SHARED_FUNCTIONS UN
; Waits until the program no longer runs from the folder on the stack: a
; running exe cannot be opened for writing (nor can a locked one). The
; user may retry or cancel; silently, or cancelled, it ends the run with
; QOT_EXIT_RUNNING before anything has changed.
Function ${UN}WaitUntilClosed
    Exch $R0
    Push $R1
retry:
    ${If} ${FileExists} "$R0\${QOT_EXE}"
        ClearErrors
        FileOpen $R1 "$R0\${QOT_EXE}" a
        ${If} ${Errors}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "Программа ${QOT_NAME} запущена из папки$\r$\n$R0$\r$\n(или её файл занят).$\r$\n$\r$\nЗакройте программу и нажмите «Повтор». «Отмена» оставит всё как есть." \
                /SD IDCANCEL IDRETRY retry
            SetErrorLevel ${QOT_EXIT_RUNNING}
            Quit
        ${EndIf}
        FileClose $R1
    ${EndIf}
    Pop $R1
    Pop $R0
FunctionEnd

; Removes FOLDER (pushed first) and then each parent of it up to TOP
; (pushed second), each only once it is empty. TOP is the outermost folder
; an install created: FOLDER or a parent of it; otherwise nothing goes.
Function ${UN}RemoveCreatedFolders
    Exch $R1
    Exch
    Exch $R0
    Push $R2
    Push $R3
    StrLen $R2 $R1
    StrCpy $R3 $R0 $R2
    ${If} $R1 != ""
    ${AndIf} $R3 == $R1
        StrCpy $R3 $R0 1 $R2
        ${If} $R3 == ""
        ${OrIf} $R3 == "\"
            ${Do}
                RMDir $R0
                ${If} $R0 == $R1
                    ${Break}
                ${EndIf}
                ${GetParent} $R0 $R0
            ${LoopUntil} $R0 == ""
        ${EndIf}
    ${EndIf}
    Pop $R3
    Pop $R2
    Pop $R0
    Pop $R1
FunctionEnd
!macroend
!insertmacro QOT_SHARED_FUNCTIONS ""
!insertmacro QOT_SHARED_FUNCTIONS "un."

; Pushes 1 when the folder on the stack holds an install of ours, else 0.
Function IsOurInstall
    Exch $R0
    Push $R1
    StrCpy $R1 0
    ${If} $R0 != ""
    ${AndIf} ${FileExists} "$R0\${QOT_EXE}"
    ${AndIf} ${FileExists} "$R0\${QOT_UNINSTALLER}"
        ReadINIStr $R1 "$R0\${QOT_MARKER}" "${QOT_MARKER_SECTION}" "Product"
        ${If} $R1 == "qot2009"
            StrCpy $R1 1
        ${Else}
            StrCpy $R1 0
        ${EndIf}
    ${EndIf}
    StrCpy $R0 $R1
    Pop $R1
    Exch $R0
FunctionEnd

; Pushes 1 when the folder on the stack is missing or empty, else 0.
Function IsMissingOrEmpty
    Exch $R0
    Push $R1
    Push $R2
    Push $R3
    StrCpy $R3 1
    ClearErrors
    FindFirst $R1 $R2 "$R0\*"
    ${DoUntil} ${Errors}
        ${If} $R2 != "."
        ${AndIf} $R2 != ".."
            StrCpy $R3 0
            ${Break}
        ${EndIf}
        FindNext $R1 $R2
    ${Loop}
    FindClose $R1
    StrCpy $R0 $R3
    Pop $R3
    Pop $R2
    Pop $R1
    Exch $R0
FunctionEnd

; Pushes 1 when the install may go into $INSTDIR: missing, empty or ours.
Function IsInstallFolderFree
    Push $INSTDIR
    Call IsOurInstall
    Exch $R0
    ${If} $R0 == 0
        Push $INSTDIR
        Call IsMissingOrEmpty
        Pop $R0
    ${EndIf}
    Exch $R0
FunctionEnd

; Pushes 1 when every path the install writes below $INSTDIR is short enough.
Function IsInstallFolderShortEnough
    Push $R0
    StrCpy $Long 0
    !insertmacro QOT_CHECK_LENGTH ${QOT_MAX_FOLDER_PATH} "$INSTDIR"
    !insertmacro QOT_CHECK_LENGTH ${QOT_MAX_FILE_PATH} "$INSTDIR\${QOT_UNINSTALLER}"
    !insertmacro QOT_CHECK_LENGTH ${QOT_MAX_FILE_PATH} "$INSTDIR\${QOT_MARKER}"
    !insertmacro QOT_EACH QOT_CHECK_FILE_LENGTH QOT_CHECK_FOLDER_LENGTH
    ${If} $Long == 1
        StrCpy $R0 0
    ${Else}
        StrCpy $R0 1
    ${EndIf}
    Exch $R0
FunctionEnd

LangString QotFolderTooLong ${LANG_RUSSIAN} \
    "Путь к папке$\r$\n$INSTDIR$\r$\nслишком длинный для файлов программы.$\r$\n$\r$\nВыберите папку с более коротким путём."

Function .onInit
    SetShellVarContext current
    ; An update goes where the installed version is, unless /D= names
    ; another folder; a registered folder that is not ours is ignored.
    ${If} $INSTDIR == "$LOCALAPPDATA\Programs\${QOT_NAME}"
        ReadRegStr $0 HKCU "${QOT_UNINSTALL_KEY}" "InstallLocation"
        Push $0
        Call IsOurInstall
        Pop $1
        ${If} $1 == 1
            StrCpy $INSTDIR $0
        ${EndIf}
    ${EndIf}
FunctionEnd

Function LeaveDirectoryPage
    Call IsInstallFolderShortEnough
    Pop $0
    ${If} $0 == 0
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(QotFolderTooLong)"
        Abort
    ${EndIf}
    Call IsInstallFolderFree
    Pop $0
    ${If} $0 == 0
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(QotFolderNotOurs)"
        Abort
    ${EndIf}
FunctionEnd

LangString QotFolderNotOurs ${LANG_RUSSIAN} \
    "Папка$\r$\n$INSTDIR$\r$\nне пуста, и в ней нет прежней установки ${QOT_NAME}.$\r$\n$\r$\nВыберите пустую или новую папку: установка не заменяет чужих файлов."

; Ends the run with QOT_EXIT_NOT_OURS: $INSTDIR holds files of another.
Function RefuseFolder
    MessageBox MB_OK|MB_ICONSTOP "$(QotFolderNotOurs)" /SD IDOK
    SetErrorLevel ${QOT_EXIT_NOT_OURS}
    Quit
FunctionEnd

; Sets Top to the outermost folder of $INSTDIR that is missing ("" when
; $INSTDIR is there).
Function FindTopToCreate
    Push $R0
    StrCpy $Top ""
    StrCpy $R0 $INSTDIR
    ${Do}
        ${If} ${FileExists} "$R0\*.*"
            ${Break}
        ${EndIf}
        StrCpy $Top $R0
        ${GetParent} $R0 $R0
    ${LoopUntil} $R0 == ""
    Pop $R0
FunctionEnd

; Removes the install of ours in the folder on the stack with its own
; uninstaller, silently and in place (_?=), then the uninstaller and the
; folders that install created. Pushes the Top that install recorded.
Function RemoveInstalled
    Exch $R0
    Push $R1
    Push $R2
    ReadINIStr $R2 "$R0\${QOT_MARKER}" "${QOT_MARKER_SECTION}" "Top"
    ClearErrors
    ExecWait '"$R0\${QOT_UNINSTALLER}" /S _?=$R0' $R1
    ${If} ${Errors}
    ${OrIf} $R1 != 0
        MessageBox MB_OK|MB_ICONSTOP \
            "Не удалось удалить установленную версию ${QOT_NAME} из папки$\r$\n$R0" /SD IDOK
        ${If} $R1 != ${QOT_EXIT_RUNNING}
            StrCpy $R1 ${QOT_EXIT_FAILED}
        ${EndIf}
        SetErrorLevel $R1
        Quit
    ${EndIf}
    Delete "$R0\${QOT_UNINSTALLER}"
    Push $R0
    Push $R2
    Call RemoveCreatedFolders
    StrCpy $R0 $R2
    Pop $R2
    Pop $R1
    Exch $R0
FunctionEnd

; Removes what this run has copied: every file the install writes was
; missing before it copied the first.
Function RemoveCopied
    ${If} $Copying == 1
        ; Out of the folders, which are the current folder otherwise.
        SetOutPath "$TEMP"
        !insertmacro QOT_EACH QOT_DELETE_FILE QOT_REMOVE_FOLDER
        Delete "$INSTDIR\${QOT_UNINSTALLER}"
        Delete "$INSTDIR\${QOT_MARKER}"
        ${If} $Shortcut == 1
            Delete "${QOT_SHORTCUT}"
        ${EndIf}
        Push $INSTDIR
        Push $Top
        Call RemoveCreatedFolders
        StrCpy $Copying 0
    ${EndIf}
FunctionEnd

Function .onInstFailed
    Call RemoveCopied
FunctionEnd

Function WriteMarker
    FileOpen $R0 "$INSTDIR\${QOT_MARKER}" w
    FileWriteUTF16LE /BOM $R0 "[${QOT_MARKER_SECTION}]$\r$\n"
    FileWriteUTF16LE $R0 "Product=qot2009$\r$\n"
    FileWriteUTF16LE $R0 "Version=${QOT_VERSION}$\r$\n"
    FileWriteUTF16LE $R0 "Top=$Top$\r$\n"
    FileClose $R0
FunctionEnd

; Ends a run that could not write its files: what it copied goes.
Function InstallFailed
    Call RemoveCopied
    MessageBox MB_OK|MB_ICONSTOP \
        "Не удалось записать файлы программы в папку$\r$\n$INSTDIR$\r$\n$\r$\nУстановка отменена, записанное удалено." /SD IDOK
    SetErrorLevel ${QOT_EXIT_FAILED}
    Quit
FunctionEnd

Section
    ; Nothing changes until the folder is known to be free and the program
    ; not to run from it or from the registered install.
    Call IsInstallFolderShortEnough
    Pop $0
    ${If} $0 == 0
        MessageBox MB_OK|MB_ICONSTOP "$(QotFolderTooLong)" /SD IDOK
        SetErrorLevel ${QOT_EXIT_FAILED}
        Quit
    ${EndIf}
    Call IsInstallFolderFree
    Pop $0
    ${If} $0 == 0
        Call RefuseFolder
    ${EndIf}
    ReadRegStr $1 HKCU "${QOT_UNINSTALL_KEY}" "InstallLocation"
    Push $1
    Call IsOurInstall
    Pop $0
    ${If} $0 == 0
        StrCpy $1 ""
    ${Else}
        Push $1
        Call WaitUntilClosed
    ${EndIf}
    Push $INSTDIR
    Call WaitUntilClosed

    ; An installed version, older or not, goes first, so that no file of
    ; it is left: the registered one, and one in the install folder.
    StrCpy $2 ""
    ${If} $1 != ""
        Push $1
        Call RemoveInstalled
        Pop $0
        ${If} $1 == $INSTDIR
            StrCpy $2 $0
        ${EndIf}
    ${EndIf}
    Push $INSTDIR
    Call IsOurInstall
    Pop $0
    ${If} $0 == 1
        Push $INSTDIR
        Call RemoveInstalled
        Pop $2
    ${EndIf}
    ; The folders the earlier install created are this one's too.
    StrCpy $Top $2
    ${If} $Top == ""
        Call FindTopToCreate
    ${EndIf}
    !insertmacro QOT_EACH QOT_CHECK_FREE QOT_NOTHING_FOR_FOLDER
    ${If} ${FileExists} "$INSTDIR\${QOT_UNINSTALLER}"
    ${OrIf} ${FileExists} "$INSTDIR\${QOT_MARKER}"
        Call RefuseFolder
    ${EndIf}

    ; A file that cannot be written aborts the install (AllowSkipFiles off,
    ; with QOT_EXIT_FAILED and .onInstFailed); any other error is caught
    ; below.
    StrCpy $Copying 1
    SetErrorLevel ${QOT_EXIT_FAILED}
    ClearErrors
    !insertmacro QOT_EACH QOT_INSTALL_FILE QOT_NOTHING_FOR_FOLDER
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${QOT_UNINSTALLER}"
    Call WriteMarker
    ${If} ${Errors}
        Call InstallFailed
    ${EndIf}
    StrCpy $Shortcut 1
    CreateShortCut "${QOT_SHORTCUT}" "$INSTDIR\${QOT_EXE}" "" "$INSTDIR\${QOT_EXE}" 0
    ${If} ${Errors}
        Call InstallFailed
    ${EndIf}

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    ClearErrors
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
    ${If} ${Errors}
        DeleteRegKey HKCU "${QOT_UNINSTALL_KEY}"
        Call InstallFailed
    ${EndIf}
    StrCpy $Copying 0
    SetErrorLevel 0
SectionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

; Removes exactly what the installer made: a folder goes only once it is
; empty, so that nothing else the user put there is lost. While a file of
; it stays, the uninstaller, the shortcut and the registration stay too, so
; that the uninstall can be run again.
Section Uninstall
    Push $INSTDIR
    Call un.WaitUntilClosed
    ReadINIStr $Top "$INSTDIR\${QOT_MARKER}" "${QOT_MARKER_SECTION}" "Top"
    StrCpy $Left 0
    !insertmacro QOT_EACH QOT_DELETE_FILE QOT_REMOVE_FOLDER
    ${If} $Left == 1
        MessageBox MB_OK|MB_ICONSTOP \
            "Не удалось удалить все файлы программы из папки$\r$\n$INSTDIR$\r$\n$\r$\nПрограмма осталась в списке установленных: удаление можно повторить." \
            /SD IDOK
        SetErrorLevel ${QOT_EXIT_FAILED}
        Abort
    ${EndIf}
    Delete "$INSTDIR\${QOT_MARKER}"
    Delete "$INSTDIR\${QOT_UNINSTALLER}"
    Push $INSTDIR
    Push $Top
    Call un.RemoveCreatedFolders
    ; The shortcut and the key are this install's unless the key names
    ; another install of ours.
    ReadRegStr $0 HKCU "${QOT_UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
    ${OrIf} $0 == ""
        Delete "${QOT_SHORTCUT}"
        DeleteRegKey HKCU "${QOT_UNINSTALL_KEY}"
    ${EndIf}
SectionEnd
