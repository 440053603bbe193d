#!/usr/bin/env bash
# Sets up, builds and runs every test. An optional argument names a sanitizer preset
# ("asan" or "tsan"); without it the ordinary build is tested.
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:-default}
tools/build.sh "$preset"
ctest --preset "$preset" -j2
