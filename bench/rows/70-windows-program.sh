#!/usr/bin/env bash
# The Windows program as a user installs it, under wine, against the Linux program: start-up to the
# first painted window (three starts each, in turn, after one unmeasured start of each), and the
# working set with 1,000,000 rows harvested from a local server (100 pages of 10,000 addresses).
# Both on a virtual X server without a window manager, in a network namespace with loopback only
# (bench/window_program.py measures). Without the Windows build's installer (tools/windows/build.sh)
# the rows say so.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux=$root/${QM_BUILD:-build/default}/app/quillmarsh
installer=$root/${QM_WINDOWS_BUILD:-build/windows}/quillmarsh-setup.exe
name="window program, Windows build installed under wine (peer: the Linux program)"
if [[ ! -f $installer || ! -x $linux ]]; then
  echo "| $name | not built: tools/windows/build.sh and tools/build.sh make them | | |"
  exit 0
fi
if [[ -z ${QM_BENCH_INSIDE:-} ]]; then
  # shellcheck disable=SC2016 # expanded by the shell inside the namespace
  QM_BENCH_INSIDE=1 exec unshare -n bash -c 'ip link set lo up && exec bash "$0"' "$0"
fi

# shellcheck source=bench/median.sh
source "$root/bench/median.sh"
# shellcheck source=tests/windows/lib/wine_prefix.sh
source "$root/tests/windows/lib/wine_prefix.sh"
scratch=$(mktemp -d /tmp/quillmarsh-bench.XXXXXX)
export WINEDEBUG=-all WINEPREFIX=$scratch/prefix HOME=$scratch/home
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
mkdir -p "$HOME/Documents" "$scratch/bin"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/xdg-open"  # the start page goes nowhere
chmod +x "$scratch/bin/xdg-open"
export PATH=$scratch/bin:$PATH
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [[ -s $scratch/display ]] && break; sleep 0.1; done
DISPLAY=:$(cat "$scratch/display")
export DISPLAY

qm_new_wine_prefix "$WINEPREFIX" >/dev/null
wine "$installer" /S
wineserver -w
wineserver -p  # kept running between starts, as on a desktop in use
windows=(wine 'C:\Program Files\Quillmarsh\quillmarsh.exe')
native=(env QT_QPA_PLATFORM=xcb "$linux")
measure=(python3 "$root/bench/window_program.py")

"${measure[@]}" start -- "${windows[@]}" >/dev/null
"${measure[@]}" start -- "${native[@]}" >/dev/null
ours=() peer=()
for _ in 1 2 3; do
  ours+=("$("${measure[@]}" start -- "${windows[@]}")")
  peer+=("$("${measure[@]}" start -- "${native[@]}")")
done
start_ours=$(median "${ours[@]}")
start_peer=$(median "${peer[@]}")
# The Linux program first: a wine program that has just ended can keep the X focus a while.
rows_peer=$("${measure[@]}" rows 100 10000 -- "${native[@]}")
rows_ours=$("${measure[@]}" rows 100 10000 -- "${windows[@]}")
read -r rss_peer peak_peer took_peer <<<"$rows_peer"
read -r rss_ours peak_ours took_ours <<<"$rows_ours"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "| $name: start-up to the first painted window | ${start_ours} ms | ${start_peer} ms | $(ratio "$start_ours" "$start_peer") |"
echo "| same, working set with 1,000,000 rows harvested (peak) | ${rss_ours} MB (${peak_ours} MB) | ${rss_peer} MB (${peak_peer} MB) | $(ratio "$rss_ours" "$rss_peer") (memory) |"
echo "| same, the harvest of those rows (100 local pages) | ${took_ours} s | ${took_peer} s | $(ratio "$took_ours" "$took_peer") |"
