#!/usr/bin/env bash
# 200 five-page e-mail jobs in one process against a local server that sets 50 new 4 KB cookies
# a page, beside the same jobs from a server that sets none (each a process of its own). Times of
# the first and the last 50 jobs show whether a job slows down as cookies pile up; the ratio is
# the whole run's time over the peer's.
set -euo pipefail
read -r first last all peak kept keptKiB < <("$QM_BUILD/bench/cookie_flood_bench" cookies)
read -r pfirst plast pall ppeak _ _ < <("$QM_BUILD/bench/cookie_flood_bench" plain)
ratio=$(awk -v a="$all" -v b="$pall" 'BEGIN { printf "%.2f", a / b }')
echo "| 200 five-page jobs, server sets 50 new 4 KB cookies a page: first / last 50 jobs, all, peak memory ($kept cookies, $keptKiB KiB kept) | ${first} / ${last} / ${all} s, ${peak} MiB | ${pfirst} / ${plast} / ${pall} s, ${ppeak} MiB (no cookies set) | ${ratio} |"
