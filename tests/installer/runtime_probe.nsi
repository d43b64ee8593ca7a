; Runs the installer's WebView2 runtime check alone and writes what it found ("" when missing)
; into the file named on the command line.
Unicode true
Target amd64-unicode
Name "runtime probe"
OutFile "${OUTPUT_FILE}"
RequestExecutionLevel user
SilentInstall silent
!include FileFunc.nsh
!include "${RUNTIME_CHECK}"
!insertmacro VESKARO_WEBVIEW2_VERSION_FUNCTION ""

Section
  ${GetParameters} $1
  Call WebView2Version
  Pop $0
  FileOpen $2 "$1" w
  FileWrite $2 "found:$0"
  FileClose $2
SectionEnd
