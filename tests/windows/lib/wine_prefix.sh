# shellcheck shell=bash
# A fresh wine prefix in which Quillmarsh's Windows programs draw Chinese: sourced by the Windows
# tests (tests/windows/*.sh) and usable by whatever else runs the Windows build under wine.
#   qm_new_wine_prefix PREFIX   makes the prefix (wineboot), then qm_wine_cjk_fonts on it.
#   qm_wine_cjk_fonts PREFIX    gives it the machine's CJK font: the font file in C:\windows\Fonts
#                               (where programs that read font files, such as Qt's offscreen
#                               platform, find it), FontSubstitutes that map the Chinese UI fonts
#                               the program asks for (Microsoft YaHei UI, SimSun) to it, and wine's
#                               font replacements under the same names, which make wine list those
#                               names among its fonts as Windows does (Qt picks a font from that
#                               list; it does not read FontSubstitutes).
# Both need WINEDEBUG and the like set by the caller; they set WINEPREFIX only for their commands.

qm_cjk_font_file=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
qm_cjk_font_name="WenQuanYi Micro Hei"

qm_wine_cjk_fonts() {
  local prefix=$1 face
  [[ -f $qm_cjk_font_file ]] || { echo "no CJK font at $qm_cjk_font_file (fonts-wqy-microhei)" >&2; return 1; }
  mkdir -p "$prefix/drive_c/windows/Fonts"
  ln -sf "$qm_cjk_font_file" "$prefix/drive_c/windows/Fonts/"
  for face in "Microsoft YaHei UI" "Microsoft YaHei" "SimSun" "NSimSun"; do
    WINEPREFIX=$prefix wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v "$face" /d "$qm_cjk_font_name" /f >/dev/null 2>&1 || return 1
    WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine\Fonts\Replacements' \
      /v "$face" /d "$qm_cjk_font_name" /f >/dev/null 2>&1 || return 1
  done
}

qm_new_wine_prefix() {
  local prefix=$1 try
  # wineboot has been seen to fail on a loaded machine (several prefixes made at once): once more
  # from nothing before giving up.
  for try in 1 2; do
    rm -rf "$prefix"
    mkdir -p "$prefix"
    # No Mono or Gecko: nothing here needs them, and their installers would ask.
    if WINEPREFIX=$prefix WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree,mshtml=" \
      wineboot -i >"$prefix.wineboot.log" 2>&1; then
      WINEPREFIX=$prefix wineserver -w
      qm_wine_cjk_fonts "$prefix"
      return
    fi
    echo "wineboot -i failed (try $try): $(tail -3 "$prefix.wineboot.log")" >&2
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  return 1
}
