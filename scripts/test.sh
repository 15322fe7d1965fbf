#!/usr/bin/env bash
# Installs what is missing (also what only the tests need), builds Aurelo and runs the
# whole test suite. Usage: scripts/test.sh [BUILD_DIR] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/refuse-sudo.sh
dir="${1:-build}"
shift || true
scripts/setup.sh test
# A build directory configured by the install command has the tests switched off.
scripts/build.sh "$dir" -DAURELO_BUILD_TESTS=ON -DAURELO_BUILD_BENCHMARKS=ON "$@"
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
