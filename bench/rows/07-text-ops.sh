#!/usr/bin/env bash
# Text operations on 1.6 MB of double-byte text against the same on ASCII text of the same shape
# (prints its own rows; the ratio is double-byte time over ASCII time).
set -euo pipefail
"${QM_BUILD:-build/default}/bench/text_ops_bench"
