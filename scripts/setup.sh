#!/usr/bin/env bash
# Installs the Debian 12 packages Aurelo needs, asking sudo only for apt-get.
# Usage: scripts/setup.sh [build|test]
#   build (default): what building and installing the plug-ins needs: the compiler and
#                    build tools, the framework (juce-modules-source, which brings its
#                    own dependencies), the VST 2.4 declarations, the X11, FreeType
#                    and ALSA headers the framework uses, and libsndfile, through which
#                    the tools read and write audio files.
#   test:            the above, plus what only the tests, sanitizer builds, fuzzing and
#                    benchmarks need: clang and its sanitizer runtimes, GoogleTest and
#                    Google Benchmark, FFTW, Ardour 7 for the end-to-end check, and a
#                    virtual X server with a window manager for the editor tests.
# Idempotent: only missing packages are installed.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config
  juce-modules-source fst-dev
  libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libasound2-dev
  libsndfile1-dev
)
test_packages=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  ardour                       # the end-to-end check in a real host
  xvfb twm x11-utils xauth     # a headless display for the editor
)

case "${1:-build}" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [build|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

# What is missing and the apt-get line that installs it, for a user who cannot run
# apt-get through sudo; $1 says why, $2 what else the user can do.
explain_missing() {
  {
    echo "setup: missing packages: ${missing[*]}"
    echo "setup: $1 Either install them as root:"
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    echo "$2"
  } >&2
}

# apt-get needs root: as root it runs directly, otherwise through sudo. Without sudo,
# or when sudo refuses, say what is missing and how to get it, rather than leaving
# the user with only sudo's failure. sudo may ask for a password as usual.
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    explain_missing "installing them needs root, and sudo is not installed." \
      "or install sudo (as root: apt-get install sudo), give your user the right to use it, and run this script again."
    exit 1
  fi
  SUDO=(sudo)
fi
echo "setup: installing ${missing[*]}"
status=0
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update &&
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" ||
  status=$?
if [ "$status" -ne 0 ] && [ ${#SUDO[@]} -gt 0 ]; then
  explain_missing "apt-get through sudo did not succeed (see the message above)." \
    "or, if sudo refused you, ask for the right to use it and run this script again."
  exit 1
fi
exit "$status"
