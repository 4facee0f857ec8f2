; The Windows installer. scripts/make-installer.sh compiles it with makensis and defines:
;   VERSION       the release version, three numbers
;   STAGE         the folder with Belro.vst3, README.md, LICENSE and LICENSE-Michroma-OFL.txt
;   FILES         the generated include that lists the bundle's files (Install and Uninstall)
;   SIZE_KB       the installed size, for "Apps & features"
;   PROFILE_URL   the developer's page
;   OUTFILE       the installer to write
; The plug-in goes where every VST3 host looks, %CommonProgramFiles%\VST3\Belro.vst3; the
; licences, the README and the uninstaller go to %ProgramFiles%\Ostrel Works\Belro.

Unicode true
; The plug-in is 64-bit only, so the installer is too: Program Files and the registry are then
; the 64-bit ones without redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "Belro"
!define MAKER "Ostrel Works"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_DIR "$COMMONFILES64\VST3"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${MAKER}\${PRODUCT}"
; An upgrade stays in the folder that the installed version was put in; /D still chooses another.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${MAKER}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "${MAKER}, GPL-3.0"

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT} is free software under the GNU General Public License, version 3."
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!include "${FILES}"

Function .onInit
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

; An installed version, older or not, is taken away by its own uninstaller first, so that the
; new version replaces it in place and no file that only the old one had stays behind.
Function RemoveInstalledVersion
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        ; _?= runs the uninstaller where it lies and waits; it cannot delete itself there.
        ExecWait '"$0\uninstall.exe" /S _?=$0'
        Delete "$0\uninstall.exe"
        RMDir "$0"
        RMDir "$PROGRAMFILES64\${MAKER}"
    ${EndIf}
FunctionEnd

Section "${PRODUCT}"
    Call RemoveInstalledVersion
    !insertmacro InstallBundle
    SetOutPath "$INSTDIR"
    File "/oname=LICENSE.txt" "${STAGE}\LICENSE"
    File "/oname=LICENSE-Michroma-OFL.txt" "${STAGE}\LICENSE-Michroma-OFL.txt"
    File "/oname=README.md" "${STAGE}\README.md"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${PROFILE_URL}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly the files listed at build time; the presets under %APPDATA% are the user's.
Section "Uninstall"
    !insertmacro UninstallBundle
    RMDir "${VST3_DIR}"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\LICENSE-Michroma-OFL.txt"
    Delete "$INSTDIR\README.md"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${MAKER}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
