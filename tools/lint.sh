#!/usr/bin/env bash
# Lint gate: every C++ file as clang-format writes it, every shell script clean under shellcheck.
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
