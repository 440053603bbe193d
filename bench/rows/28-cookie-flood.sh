#!/usr/bin/env bash
# 200 five-page e-mail jobs in one process against a local server that sets 50 new 4 KB cookies
# a page, beside the same jobs from a server that sets the same 50 names on every page (the same
# header bytes, a store that never grows), each a process of its own. Times of the first and the
# last 50 jobs show whether a job slows down as cookies pile up; the ratio is the whole run's time
# over the peer's. Three rounds, each a process of ours and then one of the peer's; each figure is
# the median of its three.
set -euo pipefail
cd "$(dirname "$0")/../.."
bench="${QM_BUILD:-build/default}/bench/cookie_flood_bench"
# shellcheck source=bench/median.sh
source bench/median.sh
name="200 five-page jobs, server sets 50 new 4 KB cookies a page"
first=() last=() all=() peak=() kept=() keptKiB=() pfirst=() plast=() pall=() ppeak=()
for _ in 1 2 3; do
  for mode in new same; do
    if ! result=$("$bench" "$mode"); then
      echo "| $name | the $mode-name jobs missed rows: $result | | |"
      exit 1
    fi
    read -r f l a p k kib <<<"$result"
    if [[ $mode == new ]]; then
      first+=("$f") last+=("$l") all+=("$a") peak+=("$p") kept+=("$k") keptKiB+=("$kib")
    else
      pfirst+=("$f") plast+=("$l") pall+=("$a") ppeak+=("$p")
    fi
  done
done
ours_all=$(median "${all[@]}")
peer_all=$(median "${pall[@]}")
ratio=$(awk -v a="$ours_all" -v b="$peer_all" 'BEGIN { printf "%.2f", a / b }')
echo "| $name: first / last 50 jobs, all, peak memory ($(median "${kept[@]}") cookies, $(median "${keptKiB[@]}") KiB kept) | $(median "${first[@]}") / $(median "${last[@]}") / ${ours_all} s, $(median "${peak[@]}") MiB | $(median "${pfirst[@]}") / $(median "${plast[@]}") / ${peer_all} s, $(median "${ppeak[@]}") MiB (the same 50 names each page) | ${ratio} |"
