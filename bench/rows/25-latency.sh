#!/usr/bin/env bash
# 30 HTTPS pages of 30 KB one after another through a relay on 127.0.0.1 adding 20 ms each way
# (40 ms round trip): HttpRequest against the curl command line fetching the same addresses in one
# invocation, both as whole processes (median of three alternating rounds). The floor is one round
# trip a page. The ratio is ours over curl's time.
set -euo pipefail
read -r ours peer floor < <("${QM_BUILD:-build/default}/bench/latency_bench")
ratio=$(awk -v o="$ours" -v p="$peer" 'BEGIN { printf "%.2f", o / p }')
echo "| 30 HTTPS pages of 30 KB at 40 ms round trip (floor ${floor} s) | ${ours} s | ${peer} s (curl, one invocation) | $ratio |"
