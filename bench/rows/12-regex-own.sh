#!/usr/bin/env bash
# Patterns that only our own ECMAScript matcher serves (a group that an iteration may leave
# out), against the reference ECMAScript engine (nodejs) on the same input in memory: the first
# 8 MB of the code page 936 corpus as UTF-16. Each side reads the text first, compiles the
# pattern once and times only its search (flags ignore case, multiline, global), three searches
# a process, giving their median. Three rounds, each one process of ours and then one of node's;
# the row gives the median of the rounds on each side. The match lists must agree in every round
# (count, sums of offsets and lengths).
set -euo pipefail
cd "$(dirname "$0")/../.."
bench="${QM_BUILD:-build/default}/bench/regex_bench"
# shellcheck source=bench/corpus.sh
source bench/corpus.sh
# shellcheck source=bench/median.sh
source bench/median.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 8000000 "$corpus" | iconv -c -f GBK -t UTF-16LE >"$work/text.u16"
units=$(( $(stat -c %s "$work/text.u16") / 2 ))

row() {
  local name=$1 pattern=$2
  local ours_runs=() peer_runs=() seconds ours_n ours_starts ours_lengths matcher
  local peer_n peer_starts peer_lengths ours peer
  # Ours and node in turn, so a change in the machine's load falls on both.
  for _ in 1 2 3; do
    read -r seconds ours_n ours_starts ours_lengths matcher \
      < <("$bench" --utf16 "$work/text.u16" "$pattern")
    ours_runs+=("$seconds")
    read -r seconds peer_n peer_starts peer_lengths \
      < <(node bench/regex_node.js "$work/text.u16" "$pattern")
    peer_runs+=("$seconds")
    if [[ $matcher != own ]]; then
      echo "| $name | not served by our own matcher | | |"
      return 1
    fi
    if [[ "$ours_n $ours_starts $ours_lengths" != "$peer_n $peer_starts $peer_lengths" ]]; then
      echo "| $name | match lists differ from node's ($ours_n / $peer_n matches) | | |"
      return 1
    fi
  done
  ours=$(median "${ours_runs[@]}")
  peer=$(median "${peer_runs[@]}")
  awk -v name="$name" -v u="$units" -v ours="$ours" -v peer="$peer" -v n="$ours_n" 'BEGIN {
    printf "| %s, 8 MB GBK as %.1f M UTF-16 units in memory, %d matches | %.1f ms | %.1f ms (node RegExp exec loop) | %.3f |\n",
      name, u / 1e6, n, ours * 1000, peer * 1000, ours / peer }'
}

row "own matcher: e-mail-like pattern \`\\w+(?:[-+.]\\w+)*@(?:(\\w+)|\\.)+\`" '\w+(?:[-+.]\w+)*@(?:(\w+)|\.)+'
row "own matcher: every word, a unit per iteration \`(?:(\\w)|[-.])+\`" '(?:(\w)|[-.])+'
