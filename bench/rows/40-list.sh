#!/usr/bin/env bash
# The result list: a job appends 1,000,000 e-mail-like rows while the window shows the list
# (offscreen). No outside tool does this, so there is no peer.
set -euo pipefail
read -r rate stall peak < <(QT_QPA_PLATFORM=offscreen "${QM_BUILD:-build/default}/bench/list_bench" 2>/dev/null)
rate=$(awk -v r="$rate" 'BEGIN { printf "%.2f M", r / 1e6 }')
echo "| result list: 1,000,000 rows appended by a job while the window shows them | ${rate} rows/s | — | — |"
echo "| result list: longest stall of the window's event loop meanwhile | ${stall} ms | — | — |"
echo "| result list: peak resident memory of the program with 1,000,000 rows | ${peak} MB | — | — |"
