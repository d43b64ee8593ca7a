; A shortcut that carries the program's AppUserModelID, so the taskbar groups the program's window
; (which sets the same identifier at start) with the shortcut it was started from. NSIS has no
; command for the property, so it is written through the shell link's IPropertyStore.
!include LogicLib.nsh

!define CLSID_SHELL_LINK "{00021401-0000-0000-C000-000000000046}"
!define IID_PERSIST_FILE "{0000010B-0000-0000-C000-000000000046}"
!define IID_PROPERTY_STORE "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}"
!define PKEY_APP_USER_MODEL "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}"
!define PKEY_APP_USER_MODEL_ID_PID 5
!define VT_LPWSTR 31
!define STGM_READWRITE 2
!define CLSCTX_INPROC_SERVER 1

; Stack: the shortcut's path, then the identifier. Leaves the HRESULT of the last step.
Function SetShortcutAppUserModelId
  Exch $1  ; identifier
  Exch
  Exch $0  ; shortcut
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  System::Call 'ole32::CoCreateInstance(g "${CLSID_SHELL_LINK}", p 0, i ${CLSCTX_INPROC_SERVER}, g "${IID_PERSIST_FILE}", *p .r2) i .r7'
  ${If} $7 = 0
    ; IPersistFile::Load, then IUnknown::QueryInterface for the property store.
    System::Call '$2->5(w r0, i ${STGM_READWRITE}) i .r7'
    ${If} $7 = 0
      System::Call '$2->0(g "${IID_PROPERTY_STORE}", *p .r3) i .r7'
    ${EndIf}
    ${If} $7 = 0
      ; PROPERTYKEY, the text, and a PROPVARIANT of type VT_LPWSTR pointing at it.
      System::Call '*(&g16 "${PKEY_APP_USER_MODEL}", i ${PKEY_APP_USER_MODEL_ID_PID}) p .r4'
      System::Call '*(&w${NSIS_MAX_STRLEN} r1) p .r5'
      System::Call '*(i ${VT_LPWSTR}, i 0, p r5, p 0) p .r6'
      ; IPropertyStore::SetValue and Commit, then IPersistFile::Save to the same file.
      System::Call '$3->6(p r4, p r6) i .r7'
      ${If} $7 = 0
        System::Call '$3->7() i .r7'
      ${EndIf}
      ${If} $7 = 0
        System::Call '$2->6(w r0, i 1) i .r7'
      ${EndIf}
      System::Call '$3->2()'
      System::Free $4
      System::Free $5
      System::Free $6
    ${EndIf}
    System::Call '$2->2()'
  ${EndIf}
  StrCpy $0 $7
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Creates a shortcut to the installed program, with its icon and the AppUserModelID.
!macro VESKARO_CREATE_SHORTCUT LINK
  CreateShortCut "${LINK}" "$INSTDIR\${PROGRAM_FILE_NAME}" "" "$INSTDIR\${PROGRAM_FILE_NAME}" 0 \
    SW_SHOWNORMAL "" "${PRODUCT_DESCRIPTION}"
  Push "${LINK}"
  Push "${APP_IDENTIFIER}"
  Call SetShortcutAppUserModelId
  Pop $0
  ${If} $0 <> 0
    DetailPrint "Не удалось записать в ярлык AppUserModelID (код $0)"
  ${EndIf}
!macroend
