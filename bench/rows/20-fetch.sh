#!/usr/bin/env bash
# Fetching 1,000 local 20 KB pages one after another: HttpRequest against a plain libcurl loop with
# a new easy handle per page (median of five alternating rounds in one run). The ratio is ours over
# the peer's time for the same pages.
set -euo pipefail
read -r ours plain < <("${QM_BUILD:-build/default}/bench/fetch_bench")
ratio=$(awk -v o="$ours" -v p="$plain" 'BEGIN { printf "%.2f", p / o }')
echo "| fetch 1,000 local 20 KB pages, one after another | $ours pages/s | $plain pages/s (libcurl, new handle per page) | $ratio |"
