#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang and runs each for a fixed time,
# starting from its seed corpus in fuzz/corpus/<target>/. A crash, leak, sanitizer report or
# time-out in any target fails the run. Usage: tools/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
tools/setup.sh
cmake --preset fuzz >/dev/null
targets=()
for source in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build --preset fuzz --target "${targets[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  [[ -d fuzz/corpus/$target ]] && cp -r "fuzz/corpus/$target/." "$work/$target/"
  echo "fuzzing $target for ${seconds}s"
  build/fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/$target" 2>"$work/$target.log" || {
    tail -60 "$work/$target.log"
    echo "fuzz target $target failed"
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$work/$target.log" || true
done
echo "every fuzz target ran clean"
