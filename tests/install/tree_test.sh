#!/usr/bin/env bash
# `cmake --install` of the build into a scratch prefix holds exactly the program and its desktop
# files, and both validators accept them. Usage: tree_test.sh <build dir> <scratch dir>
set -euo pipefail
# shellcheck source=tests/install/installed_files.sh
source "$(dirname "$0")/installed_files.sh"
build=$1 scratch=$2

rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_installed_prefix "$scratch/prefix"
echo "install tree: all checks passed"
