#!/usr/bin/env bash
# RegexObject over pathological pages of 64 KB, 256 KB and 1 MB (see regex_bench --pathological
# for the shapes), both harvest patterns: median time of three searches of the page in memory,
# and how many of the page's three real addresses were found. Linear time: each size step of 4
# takes about 4 times as long. No peer.
set -euo pipefail
cd "$(dirname "$0")/../.."
bench="${QM_BUILD:-build/default}/bench/regex_bench"
for key in email qq; do
  for shape in dotted dead-end word pieces digits; do
    cells=()
    for bytes in 65536 262144 1048576; do
      read -r seconds _ found < <("$bench" --pathological "$key" "$shape" "$bytes" --runs 3)
      cells+=("$(awk -v s="$seconds" 'BEGIN { printf "%.1f", s * 1000 }') ms ($found/3)")
    done
    echo "| RegexObject $key pattern, pathological page \"$shape\", 64 KB / 256 KB / 1 MB (real addresses found) | ${cells[0]} / ${cells[1]} / ${cells[2]} | — | — |"
  done
done
