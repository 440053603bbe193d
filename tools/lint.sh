#!/usr/bin/env bash
# Lint gate: every C++ file as clang-format writes it, every shell script clean under shellcheck,
# and the program's own sources clean under clang-tidy (checks and reasons in .clang-tidy).
# (The warning-free build is the other half: CI configures with QM_WERROR=ON.)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"
echo "clang-format: ${#sources[@]} files clean"

mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
shellcheck -x "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts clean"

# clang-tidy reads the compile commands of a build folder of its own, configured only: no library
# source includes a Qt-generated file, so nothing needs building first. Tests, benchmarks and fuzz
# targets are left out to keep the gate within CI's time; their headers are not checked either.
tidy_build=build/lint
cmake -S . -B "$tidy_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF -DQM_BUILD_FUZZ=OFF >/dev/null
root=$(printf '%s' "$PWD" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
tidy_dirs="$root/(app|harvest|net|regex|text)/"
tidy_count=$(grep -cE "\"file\": \"$tidy_dirs" "$tidy_build/compile_commands.json" || true)
if ((tidy_count == 0)); then
  echo "clang-tidy: no sources of the libraries in $tidy_build/compile_commands.json" >&2
  exit 1
fi
# Output without colour codes, and without each file's "N warnings generated" line: that counts
# the warnings in system and Qt headers, which are not shown.
if ! run-clang-tidy -p "$tidy_build" -j "$(nproc)" -quiet "^$tidy_dirs" 2>&1 |
  sed -E $'s/\e\\[[0-9;]*m//g' | { grep -vE '^[0-9]+ warnings? generated\.$' || true; }; then
  echo "clang-tidy: the findings above fail the gate (fix, or NOLINT(check): reason)" >&2
  exit 1
fi
echo "clang-tidy: $tidy_count files clean"
