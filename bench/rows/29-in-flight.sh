#!/usr/bin/env bash
# A 40-page e-mail harvest of HTTPS thread pages of about 200 KB (gzip about 38 KB) from a server
# that takes 150 ms a page, through a relay on 127.0.0.1 with 20 ms each way and one 20 Mbit/s cap
# for all connections: the whole job through the harvest library against `curl --compressed
# --parallel --parallel-max 6` and sequential `curl --compressed`, all as whole processes (median
# of three alternating rounds). The ratio is ours over the parallel curl's time.
set -euo pipefail
read -r ours parallel sequential < <("${QM_BUILD:-build/default}/bench/in_flight_bench" 2>/dev/null)
ratio=$(awk -v o="$ours" -v p="$parallel" 'BEGIN { printf "%.2f", o / p }')
speedup=$(awk -v o="$ours" -v s="$sequential" 'BEGIN { printf "%.1f", s / o }')
echo "| e-mail harvest of 40 HTTPS pages of 200 KB (gzip ~38 KB), server 150 ms a page, 40 ms round trip, one 20 Mbit/s link | ${ours} s | ${parallel} s (curl --compressed --parallel --parallel-max 6); sequential curl --compressed ${sequential} s (${speedup}× ours) | $ratio |"
