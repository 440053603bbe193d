#!/usr/bin/env bash
# RegexObject against ripgrep with the two harvest patterns over a ~90 MB page-like code page
# 936 corpus. Both run as whole processes that read the file and write every match, one a line,
# to stdout (our side: decoding, matching and converting every match back); median wall time of
# three runs each, taken in turn. The match lists must be identical (rg writes UTF-8; it is
# converted back to code page 936).
set -euo pipefail
cd "$(dirname "$0")/../.."
bench="${QM_BUILD:-build/default}/bench/regex_bench"
# shellcheck source=bench/corpus.sh
source bench/corpus.sh
# shellcheck source=bench/median.sh
source bench/median.sh
megabytes=$(stat -c %s "$corpus" | awk '{ printf "%.0f", $1 / 1e6 }')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


median_seconds() {
  awk -v ns="$(median "$@")" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

row() {
  local name=$1 key=$2 pattern
  pattern=$("$bench" --pattern "$key")
  local peer_command=(rg -o -E gbk --no-unicode -e "$pattern" "$corpus")
  "$bench" "$corpus" "$key" >"$work/ours.txt"
  "${peer_command[@]}" | iconv -f UTF-8 -t GBK >"$work/peer.txt"
  if ! cmp -s "$work/ours.txt" "$work/peer.txt"; then
    echo "| $name | match lists differ from rg's | | |"
    return 1
  fi
  # Ours and rg in turn, three runs each, so a change in the machine's load falls on both.
  local ours_runs=() peer_runs=() ours peer count
  for _ in 1 2 3; do
    ours_runs+=("$(run_nanoseconds "$bench" "$corpus" "$key")")
    peer_runs+=("$(run_nanoseconds "${peer_command[@]}")")
  done
  ours=$(median_seconds "${ours_runs[@]}")
  peer=$(median_seconds "${peer_runs[@]}")
  count=$(wc -l <"$work/ours.txt")
  awk -v name="$name" -v mb="$megabytes" -v ours="$ours" -v peer="$peer" -v n="$count" 'BEGIN {
    printf "| %s, %d MB GBK, %d matches, whole processes | %.0f MB/s | %.0f MB/s (rg -o -E gbk --no-unicode) | %.2f |\n",
      name, mb, n, mb / ours, mb / peer, ours / peer }'
}

row "RegexObject e-mail pattern" email
row "RegexObject QQ pattern" qq
