#!/usr/bin/env bash
# A 50-page e-mail harvest from a local server, per page, beside a plain libcurl fetch loop (median
# of three alternating rounds in one run).
set -euo pipefail
name="e-mail harvest, 50 local UTF-8 pages"
if ! result=$("${QM_BUILD:-build/default}/bench/harvest_bench" 50); then
  echo "| $name | rows missing or a plain fetch failed: $result | | |"
  exit 1
fi
read -r ours plain rows <<<"$result"
ratio=$(awk -v a="$ours" -v b="$plain" 'BEGIN { printf "%.2f", a / b }')
echo "| $name ($rows rows), per page | ${ours} ms | ${plain} ms (plain libcurl fetch) | ${ratio} |"
