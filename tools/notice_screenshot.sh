#!/usr/bin/env bash
# Saves a PNG of what the program shows the desktop about long work, on a virtual X server with a
# session bus of its own: a dock (plank) whose entry for the program carries the harvest's
# progress bar while an e-mail harvest runs, and the popup of a notification daemon (dunst)
# holding the final status once the harvest has ended while another window was active. The
# harvest fetches slow pages from a server on 127.0.0.1; the program is the test build that
# shortens the notice's 10 s to nothing (tests/app/harvest_once_program.cpp).
# Usage: tools/notice_screenshot.sh [output.png]   (QM_BUILD: the build directory)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QM_BUILD:-build/default}
output=${1:-docs/long-work-notice.png}
program=$build/tests/app/app_harvest_once_program
[[ -x $program ]] || { echo "notice screenshot: $program not built" >&2; exit 1; }
for tool in plank dunst dbus-run-session xvfb-run import; do
    command -v "$tool" >/dev/null || { echo "notice screenshot: $tool missing (tools/setup.sh)" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
mkdir -p "$scratch/home/.config/plank/dock1/launchers" "$scratch/home/.config/dunst" \
    "$(dirname "$output")"
output=$(realpath "$output")

# The dock keeps the installed menu entry; the daemon draws with the CJK font and finds the icon
# by its name in the icon theme.
printf '[PlankDockItemPreferences]\nLauncher=file://%s\n' \
    "$scratch/prefix/share/applications/io.github.quillmarsh.Quillmarsh.desktop" \
    >"$scratch/home/.config/plank/dock1/launchers/quillmarsh.dockitem"
cat >"$scratch/home/.config/dunst/dunstrc" <<'EOF'
[global]
font = WenQuanYi Micro Hei 12
width = 300
origin = top-right
offset = 10x10
frame_width = 2
frame_color = "#4a7ab5"
min_icon_size = 48
max_icon_size = 48
format = "<b>%s</b>\n%b"
[urgency_normal]
background = "#f4f4f4"
foreground = "#202020"
timeout = 0
EOF
printf '[global]\nicon_path = %s\n' "$scratch/prefix/share/icons/hicolor/48x48/apps" \
    >>"$scratch/home/.config/dunst/dunstrc"

# A page server on 127.0.0.1: every page waits 0.6 s and holds three addresses.
cat >"$scratch/server.py" <<'EOF'
import http.server, sys, time
class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        time.sleep(0.6)
        body = b"<p>a@example.com b@example.com c@example.com</p>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF

# Runs inside the virtual server and the private bus: dock, daemon, server, program; one picture
# while the harvest runs, one after it has ended.
# shellcheck disable=SC2016  # expanded by the shell inside the virtual server
capture='
program=$1 scratch=$2 output=$3
pids=()
trap "kill \${pids[*]} 2>/dev/null || true" EXIT
gsettings set net.launchpad.plank.dock.settings:/net/launchpad/plank/docks/dock1/ \
    dock-items "[\"quillmarsh.dockitem\"]"
plank >/dev/null 2>&1 &
pids+=($!)
dunst >/dev/null 2>&1 &
pids+=($!)
coproc server { exec python3 "$scratch/server.py"; }
pids+=("$server_PID")
read -r port <&"${server[0]}"
sleep 3  # the dock comes up
"$program" "http://127.0.0.1:$port/p/thread" 8 >"$scratch/status" &
harvest=$!
sleep 3  # about half of the 8 pages
import -window root "$scratch/running.png"
wait "$harvest"
sleep 1  # the popup is drawn
import -window root "$scratch/ended.png"
cat "$scratch/status"
'

env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$scratch/home" LANG=C.UTF-8 \
    XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_DIRS="$scratch/prefix/share:/usr/share" \
    QT_QPA_PLATFORM=xcb \
    xvfb-run --auto-servernum --server-args="-screen 0 800x600x24" \
    dbus-run-session -- bash -c "$capture" capture "$program" "$scratch" "$output"

# Left: the window and the dock during the harvest; right: the popup once it has ended, above the
# dock entry at twice its size while the harvest ran and after it.
caption() { convert -background white -fill black -font WenQuanYi-Micro-Hei -pointsize 14 \
    -size "$1"x label:"$2" "$3"; }
convert "$scratch/running.png" -crop 340x510+230+90 +repage "$scratch/window.png"
caption 340 "During a harvest: its progress on the dock entry" "$scratch/window-caption.png"
convert "$scratch/ended.png" -crop 320x90+480+0 +repage "$scratch/popup.png"
caption 320 "Ended while another window was active: the notice" "$scratch/popup-caption.png"
convert "$scratch/running.png" "$scratch/ended.png" -crop 80x70+360+530 +repage -scale 200% \
    +append "$scratch/entry.png"
caption 320 "The dock entry while the harvest ran, and after" "$scratch/entry-caption.png"
convert \( "$scratch/window-caption.png" "$scratch/window.png" -append \) \
    \( "$scratch/popup-caption.png" "$scratch/popup.png" "$scratch/entry-caption.png" \
    "$scratch/entry.png" -background black -append \) -background black -gravity north \
    +append "$output"
echo "notice screenshot: $output"
