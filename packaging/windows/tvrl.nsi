; The per-user installer of TVRL for Windows: no administrator rights, the program in
; %LOCALAPPDATA%\Programs\TVRL, a Start menu entry and an uninstall entry of the user's own.
; Built by tvrl_windows_installer (cmake/TvrlWindowsPackage.cmake), which passes:
;   VERSION, VERSION_QUAD (four numbers), PUBLISHER, DESCRIPTION, LEGAL_COPYRIGHT,
;   PROGRAM (tvrl.exe), LOADER (WebView2Loader.dll), ICON, PANEL (the welcome page's picture),
;   COPYRIGHT, WEBVIEW2_LICENSE, OUTFILE.
; Silent runs: setup.exe /S [/D=folder], uninstall.exe /S. Exit code 2 when TVRL is running.

Unicode true
; tvrl.exe is a 64-bit program, and so is the installer: it reads the same registry view.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
XPStyle on

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinVer.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ru.tavrel.desktop"
; The WebView2 Evergreen runtime's client id under EdgeUpdate: per machine (a 32-bit key, so under
; WOW6432Node) or per user.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

Name "TVRL"
OutFile "${OUTFILE}"
; An upgrade goes where the installed version is, whatever folder was chosen then.
InstallDir "$LOCALAPPDATA\Programs\TVRL"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "TVRL ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PANEL}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "Программа установит TVRL ${VERSION} для текущего пользователя \
  Windows; права администратора не нужны.$\r$\n$\r$\nНажмите «Далее», чтобы продолжить."
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenUpgrading
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tvrl.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"

VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "TVRL"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "Установка: ${DESCRIPTION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" "${LEGAL_COPYRIGHT}"

LangString RUNNING ${LANG_RUSSIAN} "TVRL сейчас запущен. Закройте программу и нажмите «Повтор»."
LangString OLD_WINDOWS ${LANG_RUSSIAN} "TVRL работает в Windows 10 и Windows 11."
LangString NO_WEBVIEW2 ${LANG_RUSSIAN} "Для работы TVRL нужна среда выполнения \
  Microsoft Edge WebView2, а на этом компьютере её нет. TVRL установлен, но запустится только \
  после установки WebView2 (она бесплатна и ставится с сайта Microsoft).$\r$\n$\r$\n\
  Открыть страницу загрузки WebView2?"
LangString NO_WEBVIEW2_DETAIL ${LANG_RUSSIAN} "Среда выполнения WebView2 не найдена: \
  ${WEBVIEW2_DOWNLOAD}"

Var previous ; the version installed before this one, empty on a first install

Function .onInit
  ${IfNot} ${AtLeastWin10}
    MessageBox MB_OK|MB_ICONSTOP "$(OLD_WINDOWS)" /SD IDOK
    Abort
  ${EndIf}
  ReadRegStr $previous HKCU "${UNINSTALL_KEY}" "DisplayVersion"
FunctionEnd

Function SkipWhenUpgrading
  ${If} $previous != ""
    Abort
  ${EndIf}
FunctionEnd

; A running tvrl.exe cannot be replaced or removed: Windows refuses to open a running program's
; file for writing. Asked until the user closes it or gives up; a silent run gives up at once.
!macro REFUSE_WHILE_RUNNING un
Function ${un}RefuseWhileRunning
  ${IfNot} ${FileExists} "$INSTDIR\tvrl.exe"
    Return
  ${EndIf}
  retry:
  ClearErrors
  FileOpen $0 "$INSTDIR\tvrl.exe" a
  ${IfNot} ${Errors}
    FileClose $0
    Return
  ${EndIf}
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" /SD IDCANCEL IDRETRY retry
  SetErrorLevel 2
  Quit
FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING ""
!insertmacro REFUSE_WHILE_RUNNING "un."

; The program says the same at its start; the installer says it before the user tries.
Function CheckWebView2Runtime
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    Return
  ${EndIf}
  DetailPrint "$(NO_WEBVIEW2_DETAIL)"
  MessageBox MB_YESNO|MB_ICONINFORMATION "$(NO_WEBVIEW2)" /SD IDNO IDNO done
  ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
  done:
FunctionEnd

Section
  Call RefuseWhileRunning
  SetOutPath "$INSTDIR"
  File "/oname=tvrl.exe" "${PROGRAM}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  File "/oname=copyright.txt" "${COPYRIGHT}"
  File "/oname=WebView2Loader-LICENSE.txt" "${WEBVIEW2_LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\TVRL.lnk" "$INSTDIR\tvrl.exe" "" "$INSTDIR\tvrl.exe" 0 \
    SW_SHOWNORMAL "" "${DESCRIPTION}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "TVRL"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tvrl.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  Call CheckWebView2Runtime
SectionEnd

; Only what the installer put there: the folder goes only when nothing else is left in it. The
; user's settings, the web view's data and the saved session stay, as for any reinstall.
Section "Uninstall"
  Call un.RefuseWhileRunning
  Delete "$INSTDIR\tvrl.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\copyright.txt"
  Delete "$INSTDIR\WebView2Loader-LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\TVRL.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
