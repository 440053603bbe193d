#!/usr/bin/env bash
# Patterns that only our own ECMAScript matcher serves (a group that an iteration may leave
# out), against the reference ECMAScript engine (nodejs) on the same input in memory: the first
# 8 MB of the code page 936 corpus as UTF-16. Each side reads the text first, compiles the
# pattern once and times only its search (flags ignore case, multiline, global; median of three
# searches). The match lists must agree (count, sums of offsets and lengths).
set -euo pipefail
cd "$(dirname "$0")/../.."
bench="${QM_BUILD:-build/default}/bench/regex_bench"
# shellcheck source=bench/corpus.sh
source bench/corpus.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 8000000 "$corpus" | iconv -c -f GBK -t UTF-16LE >"$work/text.u16"
units=$(( $(stat -c %s "$work/text.u16") / 2 ))

row() {
  local name=$1 pattern=$2
  local ours_s ours_n ours_starts ours_lengths matcher peer_s peer_n peer_starts peer_lengths
  read -r ours_s ours_n ours_starts ours_lengths matcher < <("$bench" --utf16 "$work/text.u16" "$pattern")
  read -r peer_s peer_n peer_starts peer_lengths < <(node bench/regex_node.js "$work/text.u16" "$pattern")
  if [[ $matcher != own ]]; then
    echo "| $name | not served by our own matcher | | |"
    return 1
  fi
  if [[ "$ours_n $ours_starts $ours_lengths" != "$peer_n $peer_starts $peer_lengths" ]]; then
    echo "| $name | match lists differ from node's ($ours_n / $peer_n matches) | | |"
    return 1
  fi
  awk -v name="$name" -v u="$units" -v ours="$ours_s" -v peer="$peer_s" -v n="$ours_n" 'BEGIN {
    printf "| %s, 8 MB GBK as %.1f M UTF-16 units in memory, %d matches | %.1f ms | %.1f ms (node RegExp exec loop) | %.3f |\n",
      name, u / 1e6, n, ours * 1000, peer * 1000, ours / peer }'
}

row "own matcher: e-mail-like pattern \`\\w+(?:[-+.]\\w+)*@(?:(\\w+)|\\.)+\`" '\w+(?:[-+.]\w+)*@(?:(\w+)|\.)+'
row "own matcher: every word, a unit per iteration \`(?:(\\w)|[-.])+\`" '(?:(\w)|[-.])+'
