#!/usr/bin/env bash
# Builds and runs every test. Usage: scripts/test.sh [BUILD_DIR [EXTRA CMAKE ARGUMENTS...]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$top/build-tests}"
shift || true
cmake -S "$top" -B "$build" -DGTIA_TESTS=ON "$@" >/dev/null
cmake --build "$build" --parallel
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
