#!/usr/bin/env bash
# Installs what is missing, builds Aurelo and runs the whole test suite.
# Usage: scripts/test.sh [BUILD_DIR] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
scripts/setup.sh
scripts/build.sh "$dir" "$@"
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
