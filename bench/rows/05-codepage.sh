#!/usr/bin/env bash
# Code-page conversion against plain glibc iconv (prints its own rows).
set -euo pipefail
"${QM_BUILD:-build/default}/bench/codepage_bench"
