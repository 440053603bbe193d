#!/usr/bin/env bash
# Big pages: rounds of five e-mail jobs at once over two 64 MiB pages each, the resident memory
# of the jobs' process before the first round and after each (and its peak); then one job over
# two such pages, its peak with pages fetched ahead against one page at a time; last one job over
# 40 pages of 7 MiB sent slowly, plain and compressed (the decoders' memory counts in the bound).
set -euo pipefail
bench="${QM_BUILD:-build/default}/bench/job_memory_bench"
read -r -a mib < <("$bench" 3 5 64)
echo "| resident memory, rounds of five e-mail jobs over two 64 MiB pages each: before / after rounds 1, 2, 3 (peak) | ${mib[0]} / ${mib[1]} / ${mib[2]} / ${mib[3]} MiB (${mib[4]} MiB) | — | — |"
read -r -a ahead < <("$bench" 1 1 64)
read -r -a alone < <("$bench" 1 1 0)
growth=$(awk -v a="${ahead[2]}" -v b="${alone[2]}" 'BEGIN { printf "%.0f", a - b }')
echo "| peak memory of one e-mail job over two 64 MiB pages, pages fetched ahead | ${ahead[2]} MiB | ${alone[2]} MiB (one page at a time) | +${growth} MiB |"
peaks=()
for encoding in identity zstd zstd-wide br-wide; do
  read -r -a encoded < <("$bench" 1 1 64 40 7 "$encoding" 20)
  peaks+=("${encoded[2]}")
done
echo "| peak memory of one e-mail job over 40 pages of 7 MiB, each sent over 320 ms: plain / zstd / zstd, widest window / br, widest window | ${peaks[0]} / ${peaks[1]} / ${peaks[2]} / ${peaks[3]} MiB | — | — |"
