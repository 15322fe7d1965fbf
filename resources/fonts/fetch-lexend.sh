#!/bin/sh
# Regenerates Lexend.ttf (regular weight, Latin subset) and OFL.txt beside this
# script from the @fontsource/lexend package in the npm registry. Needs npm and
# woff2_decompress (Debian package woff2). The build never runs this: the TTF and
# the licence are committed.
#
# Usage: resources/fonts/fetch-lexend.sh [VERSION]   (default: the pinned version)
set -eu

version="${1:-5.3.0}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in npm woff2_decompress; do
    command -v "$tool" >/dev/null 2>&1 || { echo "fetch-lexend: $tool is not installed" >&2; exit 1; }
done

(cd "$work" && npm pack --silent "@fontsource/lexend@$version" >/dev/null)
tar -xzf "$work"/fontsource-lexend-*.tgz -C "$work"

cp "$work/package/files/lexend-latin-400-normal.woff2" "$work/Lexend.woff2"
woff2_decompress "$work/Lexend.woff2"
cp "$work/Lexend.ttf" "$here/Lexend.ttf"
cp "$work/package/LICENSE" "$here/OFL.txt"
echo "fetch-lexend: wrote $here/Lexend.ttf ($(wc -c < "$here/Lexend.ttf") bytes) and OFL.txt from @fontsource/lexend@$version"
