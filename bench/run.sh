#!/usr/bin/env bash
# Runs every benchmark and prints one table: ours, peer, ratio. Each script in bench/rows/
# prints its own table rows; the build is the "default" preset.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh default >/dev/null
export QM_BUILD=build/default
echo "| benchmark | ours | peer | ratio (ours/peer time, lower is better) |"
echo "|---|---|---|---|"
for row in bench/rows/*.sh; do
  bash "$row"
done
