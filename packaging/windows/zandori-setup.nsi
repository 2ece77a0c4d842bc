; The launcher's own setup program for Windows, per user, no administrator rights.
;
;   makensis -DVERSION=<x.y.z> -DLAUNCHER_EXE=<path to zandori.exe> -DLOADER_DLL=<path to WebView2Loader.dll>
;            -DOUTFILE=<setup.exe> [-DWEBSITE=<address>] [-DSIGN_UNINSTALLER=<command>] zandori-setup.nsi
;
; WEBSITE is shown as the program's page in Apps and Features. SIGN_UNINSTALLER
; is a command that signs, in place, the file named by its last argument; the
; uninstaller written by the setup is signed with it while the setup is built
; (scripts/release/windows-setup.sh passes scripts/release/sign-windows.sh).
;
; The uninstaller asks whether the programs installed through the launcher and
; the launcher's data go too; the default, and a silent uninstall, keep them,
; so that a reinstall finds them.
;
; Switches: /S silent (NSIS), /P passive (progress only, no questions, closes
; itself), /R start the launcher when done, /UPDATE the running launcher
; handed over to us (no shortcuts are made again), /ARGS everything after it
; is passed to the started launcher verbatim. /D=<folder> as usual for NSIS.
;
; The launcher's window needs the Microsoft Edge WebView2 Runtime. An
; interactive or passive install without it says so and asks whether to go
; on; a silent install and an update (the launcher ran before) go on.
;
; The launcher is replaced by renames inside its folder: the new file is
; written next to the old one first, so a failed write leaves the old
; launcher in place and runnable.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef LAUNCHER_EXE
  !error "LAUNCHER_EXE is not defined"
!endif
!ifndef LOADER_DLL
  !error "LOADER_DLL is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "Zandori_${VERSION}_x64-setup.exe"
!endif

!ifdef SIGN_UNINSTALLER
  !uninstfinalize '${SIGN_UNINSTALLER} "%1"' = 0
!endif

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"

; The runtime's client ID, under which its installer records the version (pv).
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zandori"
; zandori:// links: the system starts the launcher with the link as its argument.
!define LINK_CLASS_KEY "Software\Classes\zandori"
; The launcher's own folders (its application identifier): the installed
; programs and the registry of them in the roaming one, logs and the web
; view's storage in the local one.
!define APP_IDENTIFIER "com.zandori.launcher"

Name "Zandori"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Zandori"
; An update (no /D=) goes where the launcher was installed, not to the default.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

Var Passive
Var Relaunch
Var Update
Var LauncherArgs
Var RemoveData

Page directory SkipInPassiveMode
Page instfiles
; The uninstaller's one question stands for its confirmation page, and its
; progress closes by itself.
UninstPage instfiles

Function .onInit
  ${GetParameters} $0
  ; Switches count only before /ARGS: the launcher's own arguments may look like them.
  StrCpy $LauncherArgs ""
  ${WordFind} "$0" "/ARGS" "E+1{" $1
  ${If} ${Errors}
    StrCpy $1 "$0"
  ${Else}
    ${WordFind} "$0" "/ARGS" "+1}" $LauncherArgs
    ; WordFind keeps the space that followed /ARGS.
    StrCpy $2 $LauncherArgs 1
    ${If} $2 == " "
      StrCpy $LauncherArgs $LauncherArgs "" 1
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} "$1" "/P" $2
  ${IfNot} ${Errors}
    StrCpy $Passive 1
    SetAutoClose true
  ${EndIf}
  ClearErrors
  ${GetOptions} "$1" "/R" $2
  ${IfNot} ${Errors}
    StrCpy $Relaunch 1
  ${EndIf}
  ClearErrors
  ${GetOptions} "$1" "/UPDATE" $2
  ${IfNot} ${Errors}
    StrCpy $Update 1
  ${EndIf}
  ClearErrors
  ${If} $Update != 1
  ${AndIfNot} ${Silent}
    Call AskWithoutWebView2Runtime
  ${EndIf}
FunctionEnd

; $0: 1 when a version of the runtime is recorded for the machine (either
; registry view) or for this user, else 0.
Function FindWebView2Runtime
  StrCpy $0 0
  ReadRegStr $1 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $1 == ""
  ${OrIf} $1 == "0.0.0.0"
    ReadRegStr $1 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $1 == ""
  ${OrIf} $1 == "0.0.0.0"
    ReadRegStr $1 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $1 != ""
  ${AndIf} $1 != "0.0.0.0"
    StrCpy $0 1
  ${EndIf}
  ClearErrors
FunctionEnd

Function AskWithoutWebView2Runtime
  Call FindWebView2Runtime
  ${If} $0 == 1
    Return
  ${EndIf}
  MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "Zandori needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\n$\nMicrosoft offers it at https://developer.microsoft.com/microsoft-edge/webview2/$\n$\nInstall Zandori anyway? It starts once the runtime is installed." /SD IDOK IDOK +2
  Quit
FunctionEnd

Function un.onInit
  StrCpy $RemoveData 0
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Also remove the programs installed through Zandori, and Zandori's data (sign-in, settings, logs)?$\n$\nChoose No to keep them: installing Zandori again finds them." /SD IDNO IDNO +2
  StrCpy $RemoveData 1
  SetAutoClose true
FunctionEnd

Function SkipInPassiveMode
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

; The old launcher ends right after starting us; while it runs its file
; cannot be opened for writing. Wait up to a minute, then go on: the renames
; below still work on a running program's file.
Function WaitForLauncherExit
  StrCpy $0 0
  ${DoWhile} $0 < 600
    ${IfNot} ${FileExists} "$INSTDIR\zandori.exe"
      Return
    ${EndIf}
    ClearErrors
    FileOpen $1 "$INSTDIR\zandori.exe" a
    ${IfNot} ${Errors}
      FileClose $1
      Return
    ${EndIf}
    Sleep 100
    IntOp $0 $0 + 1
  ${Loop}
FunctionEnd

Section "Zandori"
  SetOutPath "$INSTDIR"
  ${If} $Update == 1
    Call WaitForLauncherExit
  ${EndIf}

  ClearErrors
  Delete "$INSTDIR\zandori.exe.new"
  File "/oname=zandori.exe.new" "${LAUNCHER_EXE}"
  ${If} ${Errors}
    Delete "$INSTDIR\zandori.exe.new"
    DetailPrint "Could not write the new launcher; the installed one is unchanged."
    SetErrorLevel 2
    Abort
  ${EndIf}

  Delete "$INSTDIR\zandori.exe.old"
  ClearErrors
  ${If} ${FileExists} "$INSTDIR\zandori.exe"
    Rename "$INSTDIR\zandori.exe" "$INSTDIR\zandori.exe.old"
  ${EndIf}
  Rename "$INSTDIR\zandori.exe.new" "$INSTDIR\zandori.exe"
  ${If} ${Errors}
    ${OrIfNot} ${FileExists} "$INSTDIR\zandori.exe"
    Rename "$INSTDIR\zandori.exe.old" "$INSTDIR\zandori.exe"
    DetailPrint "Could not replace the launcher; the installed one is unchanged."
    SetErrorLevel 2
    Abort
  ${EndIf}
  ; A launcher still running from the old file keeps it until it ends.
  Delete /REBOOTOK "$INSTDIR\zandori.exe.old"
  ; Finds the WebView2 Runtime for the launcher's window.
  File "/oname=WebView2Loader.dll" "${LOADER_DLL}"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Zandori"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Zandori"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zandori.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
!ifdef WEBSITE
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${WEBSITE}"
!endif
  WriteRegStr HKCU "${LINK_CLASS_KEY}" "" "URL:Zandori link"
  WriteRegStr HKCU "${LINK_CLASS_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${LINK_CLASS_KEY}\DefaultIcon" "" '"$INSTDIR\zandori.exe",0'
  WriteRegStr HKCU "${LINK_CLASS_KEY}\shell\open\command" "" '"$INSTDIR\zandori.exe" "%1"'
  ; What was installed, in KB, for Apps and Features.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ${If} $Update != 1
    CreateShortCut "$SMPROGRAMS\Zandori.lnk" "$INSTDIR\zandori.exe"
    CreateShortCut "$DESKTOP\Zandori.lnk" "$INSTDIR\zandori.exe"
  ${EndIf}

  ${If} $Relaunch == 1
    Exec '"$INSTDIR\zandori.exe" $LauncherArgs'
  ${EndIf}
SectionEnd

; The launcher's tray window, which takes a close request as the tray's Quit.
!define TRAY_WINDOW_CLASS "ZandoriTray"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define WM_CLOSE 0x0010

; $0: the process id of a launcher running from this install, else 0; $1 its
; tray window. Launchers of other installs are left alone. Paths are compared
; in their long form: a folder may have been given by its short name.
Function un.FindRunningLauncher
  StrCpy $0 0
  StrCpy $1 0
  System::Call 'kernel32::GetLongPathNameW(w "$INSTDIR\zandori.exe", w .r6, i ${NSIS_MAX_STRLEN}) i .r5'
  ${If} $5 == 0
    StrCpy $6 "$INSTDIR\zandori.exe"
  ${EndIf}
  ${Do}
    FindWindow $1 "${TRAY_WINDOW_CLASS}" "" 0 $1
    ${If} $1 == 0
      Return
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p r1, *i 0 r2)'
    ; PROCESS_QUERY_LIMITED_INFORMATION
    System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r2) p .r3'
    ${If} $3 P<> 0
      System::Call 'kernel32::QueryFullProcessImageNameW(p r3, i 0, w .r4, *i ${NSIS_MAX_STRLEN}) i .r5'
      System::Call 'kernel32::CloseHandle(p r3)'
      ${If} $5 <> 0
        System::Call 'kernel32::GetLongPathNameW(w r4, w .r7, i ${NSIS_MAX_STRLEN}) i .r8'
        ${If} $8 <> 0
          StrCpy $4 $7
        ${EndIf}
        ${If} $4 == $6
          StrCpy $0 $2
          Return
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${Loop}
FunctionEnd

; Nothing is removed while the launcher runs: it is asked to quit as its
; tray's Quit would (its page may ask the user first), and waited for; one
; that stays is the user's to close, and a silent uninstall fails.
Function un.EndRunningLauncher
  ${Do}
    Call un.FindRunningLauncher
    ${If} $0 == 0
      Return
    ${EndIf}
    ; SYNCHRONIZE
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r0) p .r3'
    SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    ${If} $3 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r3, i 10000)'
      System::Call 'kernel32::CloseHandle(p r3)'
    ${EndIf}
    Call un.FindRunningLauncher
    ${If} $0 == 0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Zandori is still running. Quit it from its icon in the notification area, then choose Retry.$\n$\nChoose Cancel to leave Zandori installed." /SD IDCANCEL IDRETRY retry
    ; The user's answer is the end of it: no page of an aborted uninstall to close.
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
FunctionEnd

Section "Uninstall"
  Call un.EndRunningLauncher
  ; The start with the system, when it starts this install.
  ReadRegStr $0 HKCU "${RUN_KEY}" "Zandori"
  StrLen $1 '"$INSTDIR\zandori.exe"'
  StrCpy $0 $0 $1
  ${If} $0 == '"$INSTDIR\zandori.exe"'
    DeleteRegValue HKCU "${RUN_KEY}" "Zandori"
  ${EndIf}

  ${If} $RemoveData == 1
    RMDir /r "$APPDATA\${APP_IDENTIFIER}"
    RMDir /r "$LOCALAPPDATA\${APP_IDENTIFIER}"
  ${EndIf}

  Delete "$INSTDIR\zandori.exe"
  Delete "$INSTDIR\zandori.exe.old"
  Delete "$INSTDIR\zandori.exe.new"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Zandori.lnk"
  Delete "$DESKTOP\Zandori.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${LINK_CLASS_KEY}"
SectionEnd
