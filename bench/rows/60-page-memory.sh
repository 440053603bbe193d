#!/usr/bin/env bash
# Peak resident memory while one 64 MiB page is decoded and searched with the e-mail pattern,
# body included, in three encodings; the bound is three times the body.
set -euo pipefail
bench="${QM_BUILD:-build/default}/bench/page_memory_bench"
for encoding in latin1 utf8 gbk; do
  read -r body peak ratio matches < <("$bench" "$encoding" 64)
  echo "| peak memory, decoding and searching one ${body} MiB $encoding page ($matches matches) | ${peak} MiB (${ratio}× the body) | — | — |"
done
