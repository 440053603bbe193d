#!/usr/bin/env bash
# The Windows program as a user gets it, end to end under wine: installs quillmarsh-setup.exe
# silently into a fresh wine prefix, starts the installed program on a virtual X server (no
# window manager: the X window is the client area), types a local server's thread address and a
# page count, clicks 采集邮箱, waits for the final status, clicks 去重复 and 导出, compares
# 邮箱QQ.txt in the user's Documents byte for byte with the expected rows, looks at the window at
# 150 % scaling, then uninstalls silently and checks that only the export remains. The server is
# a small one on 127.0.0.1 (python3), and everything runs in a network namespace with loopback
# only.
#
# Usage: tests/windows/installer_e2e.sh [BUILD_DIR [SCRATCH_DIR]]
#   BUILD_DIR    the Windows build (default build/windows): quillmarsh-setup.exe and
#                tests/app/app_status_shown_program.exe, which draws the statuses to compare with
#   SCRATCH_DIR  where the prefix, the server and the pictures go (default: a new temporary
#                folder); kept, with window-*.png, when the test fails or when given
# Exit status 0 when it passed, 1 when it failed, 77 when it could not run here (said why).
# Needs root (unshare), wine, Xvfb, xdotool, ImageMagick, python3 and fonts-wqy-microhei.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/windows}" && pwd)
scratch=${2:-}

skip() {
  echo "SKIP installer_e2e: $*"
  exit 77
}
for tool in wine Xvfb xdotool import compare python3 unshare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[[ -f $build/quillmarsh-setup.exe ]] || skip "no installer in $build (tools/windows/build.sh makes it)"
[[ -f $build/tests/app/app_status_shown_program.exe ]] || skip "no app_status_shown_program.exe in $build"

# Everything else inside a network namespace of its own, with loopback only.
if [[ -z ${QM_E2E_INSIDE:-} ]]; then
  [[ $(id -u) -eq 0 ]] || skip "needs root for a network namespace (unshare -n)"
  kept=0
  if [[ -z $scratch ]]; then
    scratch=$(mktemp -d /tmp/quillmarsh-e2e.XXXXXX)
  else
    kept=1
    rm -rf "$scratch"
    mkdir -p "$scratch"
  fi
  status=0
  # shellcheck disable=SC2016 # expanded by the shell inside the namespace
  QM_E2E_INSIDE=1 unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$build" "$scratch" ||
    status=$?
  if [[ $status -eq 0 && $kept -eq 0 ]]; then rm -rf "$scratch"; fi
  [[ $status -eq 0 ]] || echo "installer_e2e: pictures and logs kept in $scratch"
  exit "$status"
fi

# shellcheck source=tests/windows/lib/wine_prefix.sh
source "$here/lib/wine_prefix.sh"
# A home of its own, whose Documents folder wine makes the user's Documents; no menu entries of the
# installed shortcut on the Linux side (winemenubuilder).
export WINEDEBUG=-all WINEPREFIX=$scratch/prefix HOME=$scratch/home
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
mkdir -p "$HOME/Documents" "$scratch/bin"
log=$scratch/log
pids=()
fail() {
  echo "FAIL installer_e2e: $*" | tee -a "$log" >&2
  exit 1
}
say() { echo "installer_e2e: $*" | tee -a "$log"; }
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

# The start page the program opens goes to a stand-in browser, which notes the address (wine
# hands web addresses to xdg-open).
cat >"$scratch/bin/xdg-open" <<STANDIN
#!/bin/sh
echo "\$1" >>"$scratch/opened"
STANDIN
chmod +x "$scratch/bin/xdg-open"
export PATH=$scratch/bin:$PATH

# Waits up to 10 s for a server started in the background to write file $1 (what it says once it
# serves), or fails saying that $2 did not start.
wait_until_written() {
  for _ in $(seq 100); do
    [[ -s $1 ]] && return 0
    sleep 0.1
  done
  fail "$2 did not start"
}

# --- The virtual display. -------------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
wait_until_written "$scratch/display" "the virtual X server"
DISPLAY=:$(cat "$scratch/display")
export DISPLAY

# --- The thread's pages: three pages in GBK on 127.0.0.1, any other page number empty. -------
cat >"$scratch/server.py" <<'SERVER'
import http.server, sys, urllib.parse
PAGES = {
    "1": ["u1@example.com", "Wang.Li@qq.com", "u2@163.com"],
    "2": ["u2@163.com", "u3@example.org", "wang.li@qq.com"],
    "3": ["u1@example.com", "u4@example.net"],
}
class Pages(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        page = query.get("pn", [""])[0]
        rows = "".join("<p>联系 %s 谢谢</p>" % a for a in PAGES.get(page, []))
        body = ("<html><head><meta charset=\"gbk\"><title>第%s页</title></head><body>%s"
                "</body></html>" % (page, rows)).encode("gbk")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=gbk")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        with open(sys.argv[2], "a") as served:
            served.write(self.path + "\n")
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
with open(sys.argv[1], "w") as port:
    port.write(str(server.server_port))
server.serve_forever()
SERVER
python3 "$scratch/server.py" "$scratch/port" "$scratch/served" &
pids+=($!)
wait_until_written "$scratch/port" "the page server"
address="http://127.0.0.1:$(cat "$scratch/port")/thread"

# --- A fresh prefix, and the silent install. -------------------------------------------------
say "making a wine prefix"
qm_new_wine_prefix "$WINEPREFIX" || fail "the wine prefix could not be made"
say "installing silently"
wine "$build/quillmarsh-setup.exe" /S >>"$log" 2>&1 || fail "the installer failed"
wineserver -w
program_files=$WINEPREFIX/drive_c/Program\ Files
installed=$program_files/Quillmarsh
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quillmarsh.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmarsh'
for file in quillmarsh.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll uninstall.exe; do
  [[ -f $installed/$file ]] || fail "not installed: Program Files\\Quillmarsh\\$file"
done
[[ -f $shortcut ]] || fail "no Start-menu shortcut"
entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
for value in "DisplayName    REG_SZ    Quillmarsh" "DisplayVersion    REG_SZ    1." \
  "Publisher    REG_SZ    The Quillmarsh developers" \
  "DisplayIcon    REG_SZ    C:\\Program Files\\Quillmarsh\\quillmarsh.exe,0" \
  "UninstallString    REG_SZ    \"C:\\Program Files\\Quillmarsh\\uninstall.exe\"" \
  "InstallLocation    REG_SZ    C:\\Program Files\\Quillmarsh"; do
  [[ $entry == *"$value"* ]] || fail "the uninstall entry lacks: $value (it holds: $entry)"
done
profile=$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')
documents=$(winepath -u "$profile\\Documents" 2>/dev/null)
[[ -d $documents ]] || fail "no Documents folder at $documents"
before=$(find -L "$documents" -mindepth 1 | sort)

# --- Windows and pictures. -------------------------------------------------------------------
# The visible window named $1 (a pattern), waited for up to 60 s; its X window id.
find_window() {
  local window=""
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    [[ -n $window ]] && break
    sleep 0.2
  done
  echo "$window"
}
# Saves the part $2 (WxH+X+Y, in the window) of window $1 as $3.
capture() { import -window "$1" -crop "$2" +repage "$3" 2>>"$log"; }
same_picture() { [[ $(compare -metric AE "$1" "$2" null: 2>&1) == 0 ]]; }
status_region=96x72+198+237  # 标签3

# What 标签3 looks like with each status, drawn by the same program code in this prefix: the
# test program that shows a given status, run from a copy of the installed folder.
reference=$scratch/reference
mkdir -p "$reference"
cp -r "$installed"/. "$reference/"
cp "$build/tests/app/app_status_shown_program.exe" "$reference/"
draw_status() {
  local encoded
  encoded=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$1")
  wine "$reference/app_status_shown_program.exe" "$encoded" >>"$log" 2>&1 &
  local pid=$! window
  window=$(find_window '^Quillmarsh$')
  [[ -n $window ]] || fail "the status program's window did not appear"
  sleep 1.5  # its status is set once the event loop runs
  capture "$window" "$status_region" "$2"
  xdotool key --window "$window" Escape
  wait "$pid" || true
}
draw_status "已采集：8" "$scratch/status-harvested.png"
draw_status "剩于：6" "$scratch/status-removed.png"

# Waits up to 60 s for 标签3 of window $1 to look like picture $2.
wait_for_status() {
  for _ in $(seq 120); do
    capture "$1" "$status_region" "$scratch/status-now.png"
    same_picture "$scratch/status-now.png" "$2" && return 0
    sleep 0.5
  done
  fail "标签3 never showed the status of $2 (last seen: $scratch/status-now.png)"
}
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

# Starts the installed program (its process: $program, its window: $window), checks that the
# window's client area is $1 pixels ("W x H") and keeps a picture of it as $2.
start_installed_program() {
  wine "C:\\Program Files\\Quillmarsh\\quillmarsh.exe" >>"$log" 2>&1 &
  program=$!
  window=$(find_window '^Quillmarsh$')
  [[ -n $window ]] || fail "the installed program's window did not appear"
  sleep 1.5  # the first paint
  local width height
  read -r width height < <(xdotool getwindowgeometry --shell "$window" |
    sed -n 's/^WIDTH=//p;s/^HEIGHT=//p' | paste -sd' ')
  import -window "$window" "$2"
  [[ "$width x $height" == "$1" ]] || fail "the window's client area is $width x $height, not $1"
}

# --- The installed program at work. ----------------------------------------------------------
say "starting the installed program"
: >"$scratch/opened"
start_installed_program "300 x 380" "$scratch/window-start.png"

click "$window" 175 325  # 编辑框1
xdotool type --delay 20 "$address"
click "$window" 257 211  # 编辑框2
xdotool key ctrl+a
xdotool type "3"
click "$window" 245 124  # 按钮1 采集邮箱
wait_for_status "$window" "$scratch/status-harvested.png"
import -window "$window" "$scratch/window-harvested.png"
# Pages are fetched ahead of the search, so they may arrive in any order; each once.
served=$(sort "$scratch/served" | tr '\n' ' ')
[[ $served == "/thread?pn=1 /thread?pn=2 /thread?pn=3 " ]] || fail "pages asked for: $served"
click "$window" 245 35  # 按钮4 去重复
wait_for_status "$window" "$scratch/status-removed.png"
click "$window" 246 168  # 按钮5 导出
message=$(find_window '^信息：$')
[[ -n $message ]] || fail "导出 showed no message"
sleep 0.5
import -window "$message" "$scratch/window-message.png"
xdotool key --window "$message" Return
sleep 3  # the window repaints where the box was
import -window "$window" "$scratch/window-exported.png"
xdotool key --window "$window" Escape
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$program" 2>/dev/null || fail "Esc did not end the program"

[[ $(cat "$scratch/opened") == "https://www.example.com/start?ref=quillmarsh" ]] ||
  fail "the start page was asked for as: $(cat "$scratch/opened")"
export_file=$documents/邮箱QQ.txt
[[ -f $export_file ]] || fail "no 邮箱QQ.txt in Documents ($(ls "$documents"))"
printf '%s\r\n' u1@example.com Wang.Li@qq.com u2@163.com u3@example.org wang.li@qq.com \
  u4@example.net | iconv -f UTF-8 -t CP936 >"$scratch/expected.txt"
cmp "$export_file" "$scratch/expected.txt" || fail "邮箱QQ.txt differs from the expected rows"
cp "$export_file" "$scratch/exported.txt"

# --- 150 % scaling: the fixed window is drawn at 1.5 times its size, not clipped. -------------
say "looking at the window at 150 %"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -k  # the scale is read when wine starts
start_installed_program "450 x 570" "$scratch/window-150.png"
xdotool key --window "$window" Escape
wait "$program" || true
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1

# --- The silent uninstall leaves only the export. --------------------------------------------
say "uninstalling silently"
wine "C:\\Program Files\\Quillmarsh\\uninstall.exe" /S >>"$log" 2>&1 || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself, so that it can remove itself: wait for it.
for _ in $(seq 300); do
  [[ -e $installed ]] || break
  sleep 0.2
done
wineserver -w
[[ ! -e $installed ]] || fail "left behind: $(cd "$program_files" && find Quillmarsh | tr '\n' ' ')"
[[ ! -e $shortcut ]] || fail "the Start-menu shortcut is still there"
! wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry is still there"
after=$(find -L "$documents" -mindepth 1 | sort)
[[ $after == "$(printf '%s\n' "$before" "$export_file" | sed '/^$/d' | sort)" ]] ||
  fail "Documents holds other than before plus the export: $after"
cmp "$export_file" "$scratch/expected.txt" || fail "the uninstall changed 邮箱QQ.txt"
say "PASS"
