#!/usr/bin/env bash
# Starts a Quillmarsh program on a virtual X server, waits until its window "Quillmarsh" is
# visible, checks its window class (what a menu entry's StartupWMClass must name for docks to
# show the entry's icon), closes it with Esc and expects the program to end normally. The browser
# the program opens its start page in is a stand-in that only notes the address.
# Usage: window_shows.sh <program> <window class> <scratch dir>
set -euo pipefail
program=$1 class=$2 scratch=$3

fail() {
    echo "FAIL: $*" >&2
    [[ -s $scratch/stderr ]] && cat "$scratch/stderr" >&2
    exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/bin" "$scratch/home"
cat >"$scratch/bin/xdg-open" <<STANDIN
#!/bin/sh
echo "\$1" >>"$scratch/opened"
STANDIN
chmod +x "$scratch/bin/xdg-open"

# The server picks a free display itself and writes its number once it accepts clients, so
# servers started at the same time by other programs never collide.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
server=$!
pid=""
# Ends the program if still running, and the server, waiting until its display is free again.
trap 'kill $pid $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [[ -s $scratch/display ]] && break
    sleep 0.1
done
[[ -s $scratch/display ]] || fail "the virtual X server did not start: $(cat "$scratch/xvfb.log")"
DISPLAY=:$(cat "$scratch/display")
export DISPLAY
unset WAYLAND_DISPLAY

HOME="$scratch/home" PATH="$scratch/bin:$PATH" QT_QPA_PLATFORM=xcb "$program" 2>"$scratch/stderr" &
pid=$!
window=""
for _ in $(seq 150); do
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Quillmarsh$' 2>/dev/null |
        head -n 1) || true
    [[ -n $window ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[[ -n $window ]] || fail "the window did not show"
xdotool search --all --pid "$pid" --class "^$class\$" | grep -qx "$window" ||
    fail "the window is not of class $class"
echo "window $window shows, class $class"

xdotool windowfocus --sync "$window" key Escape
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Esc did not close the window"
status=0
wait "$pid" || status=$?
[[ $status == 0 ]] || fail "the program ended with status $status"

# The program asked the desktop to open its start page in a browser.
grep -q '^https\?://' "$scratch/opened" 2>/dev/null || fail "no start page was opened"
echo "the start page went to the browser: $(cat "$scratch/opened")"
