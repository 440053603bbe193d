#!/usr/bin/env bash
# Installs the build into a scratch prefix and saves a PNG of its menu entry as an application
# launcher (rofi, on a virtual X server) shows it with the 48 px icon: once with the English name,
# once with the Chinese one. Usage: tools/menu_screenshot.sh [output.png]   (QM_BUILD: the build directory)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QM_BUILD:-build/default}
output=${1:-docs/menu-entry.png}
[[ -x $build/app/quillmarsh ]] || { echo "menu screenshot: $build/app/quillmarsh not built" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
mkdir -p "$scratch/home" "$(dirname "$output")"

# Runs inside the virtual server: open the launcher, capture its window.
# shellcheck disable=SC2016  # expanded by the shell inside the virtual server
capture='
output=$1
look="window { width: 400px; } mainbox { children: [listview]; } listview { lines: 1; }
      element-icon { size: 48px; } element-text { vertical-align: 0.5; }"
rofi -show drun -drun-categories Network -show-icons -no-lazy-grab -theme Arc -font "sans 12" \
    -theme-str "$look" &
pid=$!
trap "kill $pid 2>/dev/null || true" EXIT
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --class "^rofi\$" 2>/dev/null | head -n 1) || true
    [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || { echo "menu screenshot: the launcher did not appear" >&2; exit 1; }
sleep 1  # let the icon load and the first paint finish
import -window "$window" "$output"
'

for language in en zh_CN; do
    # TryExec needs the program on PATH.
    env -u DISPLAY HOME="$scratch/home" LANGUAGE=$language LANG=C.UTF-8 \
        PATH="$scratch/prefix/bin:$PATH" XDG_DATA_DIRS="$scratch/prefix/share:/usr/share" \
        xvfb-run --auto-servernum --server-args="-screen 0 800x600x24" \
        bash -c "$capture" capture "$scratch/$language.png"
done
convert "$scratch/en.png" "$scratch/zh_CN.png" -append "$output"
echo "menu screenshot: $output"
