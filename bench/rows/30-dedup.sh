#!/usr/bin/env bash
# Duplicate removal of 1,000,000 rows against mawk over the same lines (written by the bench).
set -euo pipefail
cd "$(dirname "$0")/../.."
mkdir -p bench/data
"${QM_BUILD:-build/default}/bench/dedup_bench" bench/data
