#!/usr/bin/env bash
# Sets up, builds and starts Quillmarsh.
set -euo pipefail
cd "$(dirname "$0")"
tools/build.sh default
exec build/default/app/quillmarsh "$@"
