#!/usr/bin/env bash
# 200 five-page e-mail jobs in one process against a local server that sets 50 new 4 KB cookies
# a page, beside the same jobs from a server that sets the same 50 names on every page (the same
# header bytes, a store that never grows), each a process of its own. Times of the first and the
# last 50 jobs show whether a job slows down as cookies pile up; the ratio is the whole run's time
# over the peer's.
set -euo pipefail
read -r first last all peak kept keptKiB < <("${QM_BUILD:-build/default}/bench/cookie_flood_bench" new)
read -r pfirst plast pall ppeak _ _ < <("${QM_BUILD:-build/default}/bench/cookie_flood_bench" same)
ratio=$(awk -v a="$all" -v b="$pall" 'BEGIN { printf "%.2f", a / b }')
echo "| 200 five-page jobs, server sets 50 new 4 KB cookies a page: first / last 50 jobs, all, peak memory ($kept cookies, $keptKiB KiB kept) | ${first} / ${last} / ${all} s, ${peak} MiB | ${pfirst} / ${plast} / ${pall} s, ${ppeak} MiB (the same 50 names each page) | ${ratio} |"
