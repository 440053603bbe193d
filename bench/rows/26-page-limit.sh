#!/usr/bin/env bash
# A page that never ends: the e-mail job keeps 64 MiB of it, searches that and lists the two
# addresses at its start. The figure is how much the peak resident memory grew; the ratio is that
# growth over the body kept.
set -euo pipefail
read -r body growth rows < <("${QM_BUILD:-build/default}/bench/page_limit_bench")
ratio=$(awk -v g="$growth" -v b="$body" 'BEGIN { printf "%.2f", g / b }')
echo "| endless page cut at the body limit ($rows rows found) | ${growth} MiB peak growth | ${body} MiB body kept | $ratio |"
