#!/usr/bin/env bash
# 20 HTTPS thread pages of about 200 KB (gzip about 5x) one after another through a relay on
# 127.0.0.1 with 20 ms each way and a 20 Mbit/s cap: HttpRequest against `curl --compressed`
# fetching the same addresses in one invocation, and plain curl beside them, all as whole
# processes (median of three alternating rounds). The floor is the gzip bytes at the link's rate
# plus a round trip a page. The ratio is ours over curl --compressed's time.
set -euo pipefail
read -r ours compressed plain floor < <("${QM_BUILD:-build/default}/bench/real_link_bench" 2>/dev/null)
ratio=$(awk -v o="$ours" -v p="$compressed" 'BEGIN { printf "%.2f", o / p }')
echo "| 20 HTTPS pages of 200 KB (gzip ~5x), 40 ms round trip, 20 Mbit/s (floor ${floor} s) | ${ours} s | ${compressed} s (curl --compressed, one invocation); plain curl ${plain} s | $ratio |"
