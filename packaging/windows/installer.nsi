; The Windows installer: a per-user install without elevation, a Start-menu shortcut (and a
; desktop one when asked), an uninstaller registered for the current user, and the WebView2
; runtime checked. Built by `make package-windows`; the values come from the generated defines.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
!include "${VESKARO_DEFINES}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include WinMessages.nsh
!include "webview2_runtime.nsh"
!include "shortcut.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_IDENTIFIER}"
!define UNINSTALLER_FILE_NAME "uninstall.exe"
!define LOADER_FILE_NAME "WebView2Loader.dll"
; Exit codes besides NSIS's own (1 cancelled, 2 aborted).
!define EXIT_OLDER_VERSION 3
!define EXIT_PROGRAM_RUNNING 4
; How long the running copy has to close once asked, in quarters of a second.
!define CLOSE_WAIT_STEPS 40

Name "${PRODUCT_NAME}"
OutFile "${OUTPUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS all
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "${PRODUCT_NAME} ${VERSION}"

!define MUI_ICON "${SOURCE_ICON}"
!define MUI_UNICON "${SOURCE_ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_UNCOMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM_FILE_NAME}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderPageWhenUpgrading
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; The installer's own version block.
VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "Установка ${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"

!insertmacro VESKARO_WEBVIEW2_VERSION_FUNCTION ""

; Asks a running copy to close through its single-instance window and waits for it to go.
; Aborts (with a message, or in silent mode with EXIT_PROGRAM_RUNNING) when it stays.
!macro VESKARO_CLOSE_RUNNING_COPY prefix
Function ${prefix}CloseRunningCopy
  Push $0
  Push $1
  retry:
  FindWindow $0 "${INSTANCE_WINDOW_CLASS}" "${INSTANCE_WINDOW_NAME}"
  ${If} $0 <> 0
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    StrCpy $1 0
    ${DoWhile} $1 < ${CLOSE_WAIT_STEPS}
      Sleep 250
      IntOp $1 $1 + 1
      FindWindow $0 "${INSTANCE_WINDOW_CLASS}" "${INSTANCE_WINDOW_NAME}"
      ${IfThen} $0 = 0 ${|} ${ExitDo} ${|}
    ${Loop}
    ${If} $0 <> 0
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "Программа ${PRODUCT_NAME} ещё открыта. Закройте её и нажмите «Повтор»." \
        /SD IDCANCEL IDRETRY retry
      SetErrorLevel ${EXIT_PROGRAM_RUNNING}
      Quit
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro VESKARO_CLOSE_RUNNING_COPY ""
!insertmacro VESKARO_CLOSE_RUNNING_COPY "un."

Function .onInit
  Call SelectSectionsFromCommandLine
  ; The same or a newer version installs over the one there; an older one refuses.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "${VERSION}" "$0" $1
    ${If} $1 = 2
      MessageBox MB_OK|MB_ICONSTOP \
        "Уже установлена более новая версия ${PRODUCT_NAME} ($0). Версию ${VERSION} установить поверх неё нельзя: сначала удалите установленную программу." \
        /SD IDOK
      SetErrorLevel ${EXIT_OLDER_VERSION}
      Quit
    ${EndIf}
    ; An upgrade replaces the files where they are, whatever /D= says.
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 != ""
      StrCpy $INSTDIR $1
    ${EndIf}
  ${EndIf}
  Call WebView2Version
  Pop $0
  ${If} $0 == ""
    MessageBox MB_YESNO|MB_ICONEXCLAMATION \
      "Для работы ${PRODUCT_NAME} нужна среда выполнения Microsoft Edge WebView2, а на этом компьютере её нет.$\n$\nОткрыть страницу загрузки на сайте Microsoft? Установка ${PRODUCT_NAME} продолжится; программа заработает, когда среда выполнения будет установлена." \
      /SD IDNO IDNO +2
    ExecShell "open" "${WEBVIEW2_DOWNLOAD_PAGE}"
  ${EndIf}
FunctionEnd

; The folder of an installed version is kept: no choice to offer.
Function SkipFolderPageWhenUpgrading
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    Abort
  ${EndIf}
FunctionEnd

Section "${PRODUCT_NAME}" SectionProgram
  SectionIn RO
  Call CloseRunningCopy
  SetOutPath "$INSTDIR"
  File "/oname=${PROGRAM_FILE_NAME}" "${SOURCE_PROGRAM}"
  File "/oname=${LOADER_FILE_NAME}" "${SOURCE_LOADER}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER_FILE_NAME}"
  !insertmacro VESKARO_CREATE_SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME}.lnk"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_FILE_NAME},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${SITE_URL}/"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER_FILE_NAME}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER_FILE_NAME}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as the list of installed programs reads it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Ярлык на рабочем столе" SectionDesktop
  !insertmacro VESKARO_CREATE_SHORTCUT "$DESKTOP\${PRODUCT_NAME}.lnk"
SectionEnd

Section "un.${PRODUCT_NAME}" SectionUninstallProgram
  SectionIn RO
  Call un.CloseRunningCopy
  Delete "$INSTDIR\${PROGRAM_FILE_NAME}"
  Delete "$INSTDIR\${LOADER_FILE_NAME}"
  Delete "$INSTDIR\${UNINSTALLER_FILE_NAME}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  Delete "$DESKTOP\${PRODUCT_NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; The user's settings, window state and web profile stay unless this is ticked (or, in silent
; mode, /REMOVEDATA is given).
Section /o "un.Удалить настройки и данные сайта" SectionUninstallData
  RMDir /r "$APPDATA\${APP_IDENTIFIER}"
  RMDir /r "$LOCALAPPDATA\${APP_IDENTIFIER}"
SectionEnd

; Administrators choose the desktop shortcut with /DESKTOPSHORTCUT (it also ticks the box).
Function SelectSectionsFromCommandLine
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOPSHORTCUT" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionDesktop} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionUninstallData} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
