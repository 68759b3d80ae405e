; ozsetup.exe: puts the camera software in place and takes it away again.
;
; The installer copies the deliverables of the build into one program folder, registers
; the HotSync conduit for the camera's creator with the Conduit Manager (condmgr.dll) of
; the HotSync folder the user names, creates the converter's settings key, a Start menu
; entry for the converter and an entry in the system's list of installed programs.
;
;   ozsetup.exe /S /HOTSYNC=DIR [/D=INSTALLDIR]     installs without a question
;   uninstall.exe /S                                removes without a question
;
; A silent install without a HotSync folder holding condmgr.dll installs nothing and
; ends with exit status 2; one whose registration fails ends with 3.
;
; The uninstaller has the uninstall library take the registration away (through the
; uninstaller host, which hands the library the "-c" command line it reads), then
; removes exactly the files and keys the installer made. The pictures a user downloaded
; or converted and the conduit's settings file were never the installer's and stay;
; so does the converter's key once the converter has stored settings in it.

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "nsDialogs.nsh"
!include "${OZ_DELIVERABLES}"

!define CREATOR "VOZA"
!define PRODUCT_KEY "Software\Orven\Orven ZENTRIX Software"
!define MAKER_KEY "Software\Orven"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orven ZENTRIX"
!define MENU_FOLDER "$SMPROGRAMS\Orven ZENTRIX"
!define HKLM_HANDLE 0x80000002
!define KEY_WRITE 0x20006
!define CREATE_NO_WINDOW 0x08000000
!define EXIT_NO_HOTSYNC 2
!define EXIT_NOT_REGISTERED 3

Name "$(PRODUCT_NAME)"
OutFile "${OZ_OUTFILE}"
InstallDir "$PROGRAMFILES\Orven\ZENTRIX"
BrandingText "Orven ZENTRIX ${OZ_VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${OZ_VERSION}.0"
VIAddVersionKey /LANG=1036 "ProductName" "Orven ZENTRIX"
VIAddVersionKey /LANG=1036 "CompanyName" "Orven"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de Orven ZENTRIX"
VIAddVersionKey /LANG=1036 "LegalCopyright" "© Orven"
VIAddVersionKey /LANG=1036 "FileVersion" "${OZ_VERSION}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${OZ_VERSION}"

; The HotSync folder, without a trailing backslash ("C:" for a drive's root).
Var HotSyncFolder
Var HotSyncField

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
Page custom HotSyncPage HotSyncPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

LangString PRODUCT_NAME ${LANG_FRENCH} "Orven ZENTRIX"
LangString CONDUIT_NAME ${LANG_FRENCH} "ZENTRIX"
LangString CONVERTER_SHORTCUT ${LANG_FRENCH} "Conversion des images ZENTRIX"
LangString HOTSYNC_TITLE ${LANG_FRENCH} "Gestionnaire HotSync"
LangString HOTSYNC_SUBTITLE ${LANG_FRENCH} "Indiquez le dossier où se trouve le Gestionnaire HotSync."
LangString HOTSYNC_TEXT ${LANG_FRENCH} "Le conduit ZENTRIX sera inscrit auprès du Gestionnaire de conduits (condmgr.dll) de ce dossier. Il se trouve en général dans le dossier d'installation du Gestionnaire HotSync."
LangString HOTSYNC_BROWSE ${LANG_FRENCH} "Parcourir..."
LangString HOTSYNC_BROWSE_TITLE ${LANG_FRENCH} "Choisissez le dossier du Gestionnaire HotSync :"
LangString HOTSYNC_MISSING ${LANG_FRENCH} "Ce dossier ne contient pas le Gestionnaire de conduits (condmgr.dll) :$\r$\n$0"
LangString REGISTER_FAILED ${LANG_FRENCH} "Le conduit n'a pas pu être inscrit auprès du Gestionnaire de conduits (code $0)."
LangString REGISTERED ${LANG_FRENCH} "Conduit inscrit pour le créateur ${CREATOR}."
LangString UNREGISTER_FAILED ${LANG_FRENCH} "La bibliothèque de désinstallation n'a pas pu être lancée."

; The deliverables, one line each, from the build.
!macro InstallFile NAME
  File "${OZ_BIN}/${NAME}"
!macroend
!macro RemoveFile NAME
  Delete "$INSTDIR\${NAME}"
!macroend

; In: a folder on the stack. Out: the folder in full, without its trailing backslashes.
Function NormaliseFolder
  Exch $0
  Push $1
  ${If} $0 != ""
    GetFullPathName $0 $0
  ${EndIf}
  ${Do}
    StrCpy $1 $0 1 -1
    ${IfThen} $1 != "\" ${|} ${ExitDo} ${|}
    StrCpy $0 $0 -1
  ${Loop}
  Pop $1
  Exch $0
FunctionEnd

; Sets the error flag when the HotSync folder holds no Conduit Manager.
!macro CheckHotSyncFolder FOLDER
  ClearErrors
  ${IfNot} ${FileExists} "${FOLDER}\condmgr.dll"
    SetErrors
  ${EndIf}
!macroend

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/HOTSYNC=" $R1
  ${IfNot} ${Errors}
    Push $R1
    Call NormaliseFolder
    Pop $HotSyncFolder
  ${EndIf}
  ${If} ${Silent}
    !insertmacro CheckHotSyncFolder "$HotSyncFolder"
    ${If} $HotSyncFolder == ""
    ${OrIf} ${Errors}
      SetErrorLevel ${EXIT_NO_HOTSYNC}
      Quit
    ${EndIf}
  ${ElseIf} $HotSyncFolder == ""
    ${If} ${FileExists} "$PROGRAMFILES\Palm\condmgr.dll"
      StrCpy $HotSyncFolder "$PROGRAMFILES\Palm"
    ${ElseIf} ${FileExists} "C:\Palm\condmgr.dll"
      StrCpy $HotSyncFolder "C:\Palm"
    ${EndIf}
  ${EndIf}
FunctionEnd

Function HotSyncPage
  !insertmacro MUI_HEADER_TEXT "$(HOTSYNC_TITLE)" "$(HOTSYNC_SUBTITLE)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 30u "$(HOTSYNC_TEXT)"
  Pop $0
  ${NSD_CreateDirRequest} 0 36u 74% 13u "$HotSyncFolder"
  Pop $HotSyncField
  ${NSD_CreateBrowseButton} 76% 35u 24% 15u "$(HOTSYNC_BROWSE)"
  Pop $0
  ${NSD_OnClick} $0 OnBrowseHotSync
  nsDialogs::Show
FunctionEnd

Function OnBrowseHotSync
  Pop $0
  ${NSD_GetText} $HotSyncField $0
  nsDialogs::SelectFolderDialog "$(HOTSYNC_BROWSE_TITLE)" "$0"
  Pop $0
  ${If} $0 != "error"
    ${NSD_SetText} $HotSyncField "$0"
  ${EndIf}
FunctionEnd

Function HotSyncPageLeave
  ${NSD_GetText} $HotSyncField $0
  Push $0
  Call NormaliseFolder
  Pop $0
  !insertmacro CheckHotSyncFolder "$0"
  ${If} $0 == ""
  ${OrIf} ${Errors}
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(HOTSYNC_MISSING)"
    Abort
  ${EndIf}
  StrCpy $HotSyncFolder $0
FunctionEnd

!ifdef OZ_HAVE_OZCONDUIT
; The Conduit Manager of the HotSync folder registers ozconduit.dll of the program folder
; for the camera's creator. Leaves the Conduit Manager's result in $0 (0: registered).
Function RegisterConduit
  StrCpy $0 -1
  StrCpy $3 "$INSTDIR"
  StrCpy $4 "$(CONDUIT_NAME)"
  System::Call 'kernel32::LoadLibraryW(w "$HotSyncFolder\condmgr.dll") p .r1'
  ${If} $1 <> 0
    System::Call 'kernel32::GetProcAddress(p r1, m "CmRegisterConduit") p .r2'
    ${If} $2 <> 0
      System::Call '::$2(m "${CREATOR}", m "ozconduit.dll", m r4, m r3) i .r0'
    ${EndIf}
    System::Call 'kernel32::FreeLibrary(p r1)'
  ${EndIf}
FunctionEnd
!endif

; An empty key of ours for the converter to keep its settings in.
Function CreateProductKey
  System::Call 'advapi32::RegCreateKeyExW(p ${HKLM_HANDLE}, w "${PRODUCT_KEY}", i 0, p 0, i 0, i ${KEY_WRITE}, p 0, *p .r0, p 0) i .r1'
  ${If} $1 = 0
    System::Call 'advapi32::RegCloseKey(p r0)'
  ${EndIf}
FunctionEnd

Section "-Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  !insertmacro OZ_FOR_EACH_INSTALLED_FILE InstallFile
  WriteUninstaller "$INSTDIR\uninstall.exe"

!ifdef OZ_HAVE_ZTXTOPICTURE
  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\$(CONVERTER_SHORTCUT).lnk" "$INSTDIR\ZTXToPicture.exe"
!endif
  Call CreateProductKey

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "$(PRODUCT_NAME)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${OZ_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Orven"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; Where the uninstaller finds the Conduit Manager again.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "HotSyncFolder" "$HotSyncFolder"

!ifdef OZ_HAVE_OZCONDUIT
  Call RegisterConduit
  ${If} $0 <> 0
    DetailPrint "$(REGISTER_FAILED)"
    MessageBox MB_OK|MB_ICONSTOP "$(REGISTER_FAILED)" /SD IDOK
    SetErrorLevel ${EXIT_NOT_REGISTERED}
    Abort
  ${EndIf}
  DetailPrint "$(REGISTERED)"
!endif
SectionEnd

; Deletes a key of HKEY_LOCAL_MACHINE (on the stack) only when it holds no value and no
; key: what a user or the converter stored there stays.
Function un.DeleteKeyIfUnused
  Exch $0
  Push $1
  Push $2
  ClearErrors
  EnumRegValue $1 HKLM "$0" 0
  EnumRegKey $2 HKLM "$0" 0
  ${If} $1 == ""
  ${AndIf} $2 == ""
    DeleteRegKey /ifempty HKLM "$0"
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The uninstall library reads the HotSync folder from the command line of the program
; that loads it, so the uninstaller host is started with exactly
;   uninsthost -c"HOTSYNCFOLDER\"
; as its command line, the program named apart, and waited for.
Function un.RemoveRegistration
  StrCpy $6 'uninsthost -c"$HotSyncFolder\"'
  StrCpy $7 "$INSTDIR\uninsthost.exe"
  System::Call '*(i 68, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i) p .r1'
  System::Call '*(p, p, i, i) p .r2'
  System::Call 'kernel32::CreateProcessW(w r7, w r6, p 0, p 0, i 0, i ${CREATE_NO_WINDOW}, p 0, p 0, p r1, p r2) i .r3'
  ${If} $3 <> 0
    System::Call '*$2(p .r4, p .r5)'
    System::Call 'kernel32::WaitForSingleObject(p r4, i -1)'
    System::Call 'kernel32::CloseHandle(p r4)'
    System::Call 'kernel32::CloseHandle(p r5)'
  ${Else}
    DetailPrint "$(UNREGISTER_FAILED)"
  ${EndIf}
  System::Free $1
  System::Free $2
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ReadRegStr $HotSyncFolder HKLM "${UNINSTALL_KEY}" "HotSyncFolder"
!ifdef OZ_HAVE_UNINSTHOST
  Call un.RemoveRegistration
!endif

  !insertmacro OZ_FOR_EACH_INSTALLED_FILE RemoveFile
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The maker's folder of the default place, once nothing else is in it.
  RMDir "$PROGRAMFILES\Orven"
  Delete "${MENU_FOLDER}\$(CONVERTER_SHORTCUT).lnk"
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Push "${PRODUCT_KEY}"
  Call un.DeleteKeyIfUnused
  Push "${MAKER_KEY}"
  Call un.DeleteKeyIfUnused
SectionEnd
