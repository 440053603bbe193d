# shellcheck shell=bash disable=SC2154 # build.sh, which sources this file, sets the names used here
# shellcheck disable=SC2016 # $INSTDIR is NSIS's own variable, written into its scripts as it stands
# What a Windows user downloads, made from the build by package_windows (called by build.sh at
# its end, with the Qt prefix):
#   build/windows/quillmarsh.exe with Qt's DLLs and the platform plugin beside it (the portable
#     layout: nothing else, the compiler's runtimes are linked in statically), stripped;
#   build/windows/quillmarsh-windows.zip, that layout in a folder Quillmarsh/;
#   build/windows/quillmarsh-setup.exe, the NSIS installer (app/install/windows/quillmarsh.nsi.in).
# Sourced, never run.

# DLLs that every Windows 10 and 11 has, in lower case: a shipped file may import these and the
# files shipped beside it, nothing else.
qm_windows_system_dlls=(
  advapi32.dll authz.dll bcrypt.dll comdlg32.dll crypt32.dll d3d9.dll d3d11.dll dwmapi.dll
  dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll mpr.dll msvcrt.dll netapi32.dll
  normaliz.dll ole32.dll oleaut32.dll shcore.dll shell32.dll shlwapi.dll user32.dll userenv.dll
  uxtheme.dll version.dll winmm.dll ws2_32.dll wtsapi32.dll
  api-ms-win-core-synch-l1-2-0.dll api-ms-win-core-winrt-l1-1-0.dll
  api-ms-win-core-winrt-string-l1-1-0.dll
)

# What the program ships, relative to its folder, taken from the build and the Qt prefix.
qm_shipped_files=(quillmarsh.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll)

# Fails naming the file and the DLL when a file in folder $1 imports anything but Windows' own
# DLLs and the files beside it.
check_imports() {
  local folder=$1 file dll shipped=" "
  for file in "${qm_shipped_files[@]}"; do shipped+="$(basename "${file,,}") "; done
  local system=" ${qm_windows_system_dlls[*]} "
  for file in "${qm_shipped_files[@]}"; do
    while read -r dll; do
      dll=${dll,,}
      [[ $system == *" $dll "* || $shipped == *" $dll "* ]] ||
        die "$file imports $dll, which Windows does not have and the program does not ship"
    done < <("$qm_triplet-objdump" -p "$folder/$file" | sed -n 's/^\tDLL Name: //p')
  done
  local headers
  headers=$("$qm_triplet-objdump" -p "$folder/quillmarsh.exe")
  [[ $headers == *"(Windows GUI)"* ]] || die "quillmarsh.exe is not a GUI program"
  [[ $headers == *"file format pei-x86-64"* ]] || die "quillmarsh.exe is not a 64-bit program"
}

# The installer's include files: $2/files.nsh installs the files of folder $1 (File lines, one
# SetOutPath per folder), $2/unfiles.nsh removes them and then the folders, deepest first.
write_nsis_file_lists() {
  local stage=$1 into=$2 file folder
  : >"$into/files.nsh"
  : >"$into/unfiles.nsh"
  local folders=()
  for file in "${qm_shipped_files[@]}"; do
    folder=$(dirname "$file")
    if [[ $folder == . ]]; then folder='$INSTDIR'; else folder="\$INSTDIR\\${folder//\//\\}"; fi
    printf 'SetOutPath "%s"\nFile "%s"\n' "$folder" "$stage/$file" >>"$into/files.nsh"
    printf 'Delete "$INSTDIR\\%s"\n' "${file//\//\\}" >>"$into/unfiles.nsh"
    [[ $folder == '$INSTDIR' ]] || folders+=("$folder")
  done
  printf '%s\n' "${folders[@]}" | sort -ru | sed 's/.*/RMDir "&"/' >>"$into/unfiles.nsh"
}

package_windows() {
  local qt_prefix=$1
  step "packaging"
  local package=$qm_build/package stage=$qm_build/package/Quillmarsh
  rm -rf "$package"
  mkdir -p "$stage/platforms"
  local strip=("$qm_triplet-strip" --strip-unneeded)
  "${strip[@]}" -o "$stage/quillmarsh.exe" "$qm_build/app/quillmarsh.exe" || die "strip quillmarsh.exe"
  local dll
  for dll in Qt6Core Qt6Gui Qt6Widgets; do
    "${strip[@]}" -o "$stage/$dll.dll" "$qt_prefix/bin/$dll.dll" || die "strip $dll.dll"
  done
  "${strip[@]}" -o "$stage/platforms/qwindows.dll" "$qt_prefix/plugins/platforms/qwindows.dll" ||
    die "strip qwindows.dll"
  check_imports "$stage"

  # The portable layout at the top of the build folder too, ready to run.
  rm -rf "$qm_build/platforms"
  cp -r "$stage"/. "$qm_build/"

  rm -f "$qm_build/quillmarsh-windows.zip"
  (cd "$package" && zip -q -r -X "$qm_build/quillmarsh-windows.zip" Quillmarsh) || die "zip"

  write_nsis_file_lists "$stage" "$package"
  makensis -V2 -DSTAGE="$stage" -DFILES="$package/files.nsh" -DUNFILES="$package/unfiles.nsh" \
    -DOUTFILE="$qm_build/quillmarsh-setup.exe" "$qm_build/quillmarsh.nsi" >"$package/makensis.log" 2>&1 ||
    { tail -20 "$package/makensis.log"; die "makensis"; }
  echo "installer: ${qm_build#"$qm_root"/}/quillmarsh-setup.exe ($(du -h "$qm_build/quillmarsh-setup.exe" | cut -f1))"
  echo "portable:  ${qm_build#"$qm_root"/}/quillmarsh-windows.zip ($(du -h "$qm_build/quillmarsh-windows.zip" | cut -f1))"
}
