; Whether the Microsoft Edge WebView2 runtime (Evergreen) is installed, read from the keys its
; installer writes: per machine (under WOW6432Node on 64-bit Windows, reached through the 32-bit
; registry view) or per user. A version of "0.0.0.0" or none means it was removed.
!include LogicLib.nsh

!define WEBVIEW2_CLIENT_KEY "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

; Leaves the installed runtime's version on the stack, or "" when there is none.
!macro VESKARO_WEBVIEW2_VERSION_FUNCTION prefix
Function ${prefix}WebView2Version
  Push $0
  SetRegView 32
  ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT_KEY}" "pv"
  SetRegView 64
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT_KEY}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT_KEY}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
  Exch $0
FunctionEnd
!macroend
