#!/usr/bin/env bash
# Starts a Quillmarsh program on a virtual X server, waits until its window "Quillmarsh" of the
# given window class (what a menu entry's StartupWMClass must name for docks to show the entry's
# icon) is visible, closes it with Esc and expects the program to end normally. The browser the program
# opens its start page in is a stand-in that only notes the address.
# Usage: window_shows.sh <program> <window class> <scratch dir>
set -euo pipefail
program=$1 class=$2 scratch=$3

rm -rf "$scratch"
mkdir -p "$scratch/bin" "$scratch/home"
cat >"$scratch/bin/xdg-open" <<STANDIN
#!/bin/sh
echo "\$1" >>"$scratch/opened"
STANDIN
chmod +x "$scratch/bin/xdg-open"

# Runs inside the virtual server.
run='
program=$1 class=$2 scratch=$3
"$program" 2>"$scratch/stderr" &
pid=$!
trap "kill $pid 2>/dev/null || true" EXIT
window=""
for _ in $(seq 150); do
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name "^Quillmarsh\$" 2>/dev/null |
        head -n 1) || true
    [[ -n $window ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[[ -n $window ]] || { echo "FAIL: the window did not show" >&2; cat "$scratch/stderr" >&2; exit 1; }
xdotool search --all --pid "$pid" --class "^$class\$" | grep -qx "$window" ||
    { echo "FAIL: the window is not of class $class" >&2; exit 1; }
echo "window $window shows, class $class"
xdotool windowfocus --sync "$window" key Escape
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && { echo "FAIL: Esc did not close the window" >&2; exit 1; }
status=0
wait "$pid" || status=$?
trap - EXIT
[[ $status == 0 ]] || { echo "FAIL: the program ended with status $status" >&2; cat "$scratch/stderr" >&2; exit 1; }
'

env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" PATH="$scratch/bin:$PATH" QT_QPA_PLATFORM=xcb \
    xvfb-run --auto-servernum --server-args="-screen 0 800x600x24" bash -c "$run" run "$program" "$class" "$scratch"

# The program asked the desktop to open its start page in a browser.
grep -q '^https\?://' "$scratch/opened" 2>/dev/null || { echo "FAIL: no start page was opened" >&2; exit 1; }
echo "the start page went to the browser: $(cat "$scratch/opened")"
