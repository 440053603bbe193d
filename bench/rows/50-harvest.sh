#!/usr/bin/env bash
# A 50-page e-mail harvest from a local server, per page, beside a plain libcurl fetch loop.
set -euo pipefail
read -r ours plain rows < <("${QM_BUILD:-build/default}/bench/harvest_bench" 50)
ratio=$(awk -v a="$ours" -v b="$plain" 'BEGIN { printf "%.2f", a / b }')
echo "| e-mail harvest, 50 local UTF-8 pages ($rows rows), per page | ${ours} ms | ${plain} ms (plain libcurl fetch) | ${ratio} |"
