#!/usr/bin/env bash
# CTest's emulator for the Windows test programs (tests/CMakeLists.txt): runs one under wine and
# passes its exit code on, except that a GoogleTest run that exits 0 without GoogleTest's closing
# summary counts as failed, since wine can end a program that crashed on another of its threads
# with exit code 0. Listing the tests (discovery) runs as it is.
set -uo pipefail
program=$1
shift
for arg in "$@"; do
  [[ $arg == --gtest_list_tests ]] && exec wine "$program" "$@"
done
output=$(mktemp)
trap 'rm -f "$output"' EXIT
wine "$program" "$@" >"$output" 2>&1
status=$?
cat "$output"
if ((status == 0)) && ! grep -qE '^\[  PASSED  \] [0-9]+ tests?\.' "$output"; then
  echo "run_test.sh: $program ended with code 0 but without GoogleTest's summary: counted as failed"
  exit 1
fi
exit "$status"
