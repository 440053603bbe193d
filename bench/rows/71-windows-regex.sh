#!/usr/bin/env bash
# The Windows build under wine against the Linux build: RegexObject with the two harvest patterns
# over the ~90 MB code page 936 corpus, each as a whole process that reads the file and writes
# every match (regex_bench FILE {email|qq}). The Windows program reads the file whole where the
# Linux one maps it. The match lists must be identical. Median wall time of three runs each,
# taken in turn; skipped when tools/windows/build.sh has not built build/windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
linux="${QM_BUILD:-build/default}/bench/regex_bench"
windows=build/windows/bench/regex_bench.exe
if [[ ! -x $windows ]] || ! command -v wine >/dev/null; then
  echo "| RegexObject under wine | not built (tools/windows/build.sh) | | |"
  exit 0
fi
# shellcheck source=bench/corpus.sh
source bench/corpus.sh
# shellcheck source=bench/median.sh
source bench/median.sh
megabytes=$(stat -c %s "$corpus" | awk '{ printf "%.0f", $1 / 1e6 }')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$PWD/build/windows/wineprefix}
[[ -d $WINEPREFIX ]] || wineboot -i >/dev/null 2>&1

row() {
  local name=$1 key=$2
  "$linux" "$corpus" "$key" >"$work/linux.txt"
  wine "$windows" "$corpus" "$key" >"$work/windows.txt"
  if ! cmp -s "$work/linux.txt" "$work/windows.txt"; then
    echo "| $name | the Windows build's matches differ from the Linux build's | | |"
    return 1
  fi
  local linux_runs=() windows_runs=() ours peer
  for _ in 1 2 3; do
    windows_runs+=("$(run_nanoseconds wine "$windows" "$corpus" "$key")")
    linux_runs+=("$(run_nanoseconds "$linux" "$corpus" "$key")")
  done
  ours=$(median "${windows_runs[@]}")
  peer=$(median "${linux_runs[@]}")
  awk -v name="$name" -v mb="$megabytes" -v ours="$ours" -v peer="$peer" \
    -v n="$(wc -l <"$work/linux.txt")" 'BEGIN {
    printf "| %s, %d MB GBK, %d matches, Windows build under wine, whole processes | %.0f MB/s | %.0f MB/s (Linux build) | %.2f |\n",
      name, mb, n, mb / (ours / 1e9), mb / (peer / 1e9), ours / peer }'
}

row "RegexObject e-mail pattern" email
row "RegexObject QQ pattern" qq
