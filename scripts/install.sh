#!/usr/bin/env bash
# Sets up the machine, builds Aurelo in Release, installs the plug-ins into the
# user's plug-in folders and renders a short demo through the processor.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
cmake --install build
mkdir -p out
build/tools/aurelo-testsignal out/demo-dry.wav
build/tools/aurelo-render out/demo-dry.wav out/demo-aurelo.wav --tail 2
echo "Rendered out/demo-aurelo.wav from out/demo-dry.wav"
