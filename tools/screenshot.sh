#!/usr/bin/env bash
# Starts Quillmarsh under a virtual X server (no window manager, so no frame) and saves a PNG of
# its window. With a status, the window shows that status in 标签3 (set through the window's own
# status operation by a test build of the program, tests/app/status_shown_program.cpp).
# Usage: tools/screenshot.sh [output.png [status]]   (QM_BUILD: the build directory)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QM_BUILD:-build/default}
output=${1:-docs/screenshot.png}
program=$build/app/quillmarsh
arguments=()
if [[ $# -ge 2 ]]; then
    program=$build/tests/app/app_status_shown_program
    arguments=("$2")
fi
[[ -x $program ]] || { echo "screenshot: $program not built" >&2; exit 1; }
mkdir -p "$(dirname "$output")"
# The program opens its start page in a browser at start; a stand-in takes the address instead,
# so taking a picture never reaches for the network.
standins=$(mktemp -d)
trap 'rm -rf "$standins"' EXIT
printf '#!/bin/sh\nexit 0\n' >"$standins/xdg-open"
chmod +x "$standins/xdg-open"

# Runs inside the virtual server: start the program, wait for its window, capture it.
# shellcheck disable=SC2016  # expanded by the shell inside the virtual server
capture='
program=$1 output=$2
shift 2
"$program" "$@" &
pid=$!
trap "kill $pid 2>/dev/null || true" EXIT
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^Quillmarsh\$" 2>/dev/null | head -n 1) || true
    [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || { echo "screenshot: the window did not appear" >&2; exit 1; }
sleep 1  # let the first paint finish
import -window "$window" "$output"
'

PATH="$standins:$PATH" QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 800x600x24" \
    bash -c "$capture" capture "$program" "$output" "${arguments[@]}"
echo "screenshot: $output"
