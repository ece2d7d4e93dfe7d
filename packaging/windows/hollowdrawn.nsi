; The Windows installer: the game's folder under Program Files, a Start-menu
; entry, and an uninstaller that takes away everything the game put on the
; machine. makensis -DSTAGE=folder -DICON=file.ico -DVERSION=x.y.z
; -DOUTFILE=setup.exe
Unicode true
SetCompressor /SOLID lzma
!include "MUI2.nsh"

Name "HOLLOWDRAWN"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\HOLLOWDRAWN"
RequestExecutionLevel admin
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "HOLLOWDRAWN"
VIAddVersionKey "FileDescription" "HOLLOWDRAWN installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "2026 The HOLLOWDRAWN developers"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\HOLLOWDRAWN"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "HOLLOWDRAWN"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The game opens its data by relative paths: the shortcut starts it in its folder.
  CreateShortcut "$SMPROGRAMS\HOLLOWDRAWN.lnk" "$INSTDIR\hollowdrawn.exe" "" "$INSTDIR\hollowdrawn.exe" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "HOLLOWDRAWN"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The HOLLOWDRAWN developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\hollowdrawn.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\HOLLOWDRAWN.lnk"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The settings and replays the game kept for the user who uninstalls.
  SetShellVarContext current
  MessageBox MB_YESNO "Remove your HOLLOWDRAWN settings and replays too?" /SD IDYES IDNO keep
  RMDir /r "$APPDATA\hollowdrawn"
  keep:
SectionEnd
