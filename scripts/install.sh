#!/usr/bin/env bash
# Run as the normal user: installs the Debian packages the build needs (through sudo),
# builds Aurelo in Release, installs the plug-ins into the user's plug-in folders
# (~/.vst, ~/.clap) and renders a short demo through the processor.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/refuse-sudo.sh
scripts/setup.sh build
scripts/build.sh build -DAURELO_BUILD_TESTS=OFF -DAURELO_BUILD_BENCHMARKS=OFF
cmake --install build
mkdir -p out
build/tools/aurelo-testsignal out/demo-dry.wav
build/tools/aurelo-render out/demo-dry.wav out/demo-aurelo.wav --tail 2
echo "Rendered out/demo-aurelo.wav from out/demo-dry.wav"
