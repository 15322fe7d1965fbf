#!/usr/bin/env bash
# End-to-end check in a real host: Debian's Ardour 7, headless (ardour7-lua) on its
# Dummy audio backend, loads the built Aurelo.so, plays a sine through it, changes
# a parameter and reads the meters, then saves and reopens the session. Usage:
# run.sh path/to/Aurelo.so
# Exits 77 (skipped) when Ardour 7 is not installed.
set -euo pipefail

if ! command -v ardour7-lua > /dev/null || [ ! -x /usr/lib/ardour7/ardour-vst-scanner ]; then
  echo "SKIPPED: Ardour 7 (ardour7-lua) is not installed; install the Debian package 'ardour' to run this check"
  exit 77
fi

plugin="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A private home, the XDG folders in it: its configuration un-hides the Dummy backend,
# only this build of the plug-in is on the VST path, and nothing Ardour or the
# plug-in keeps reaches the user's home.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_STATE_HOME="$work/home/.local/state" XDG_RUNTIME_DIR="$work/home/.runtime"
mkdir -p "$XDG_CONFIG_HOME/ardour7" "$HOME/.vst" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat > "$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML
cp "$plugin" "$HOME/.vst/Aurelo.so"
# Ardour rescans a module whose time stamp is not older than its cache entry, and
# the scan below can finish within the same second as this copy.
touch -d "-1 minute" "$HOME/.vst/Aurelo.so"
export LXVST_PATH="$HOME/.vst"
# Headless: the plug-in must not fall back to display :0, which may be a test's
# short-lived X server.
export DISPLAY=":-1"

# Ardour loads VST2 plug-ins from its scanner's cache, for files a previous start
# has listed in its scan log: start once to list the file, then scan it.
echo 'print("listed")' > "$work/list.lua"
timeout 120 ardour7-lua "$work/list.lua" > /dev/null 2>&1 || true
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst-scanner -f "$HOME/.vst/Aurelo.so"

output="$(timeout 180 ardour7-lua "$here/check.lua" "$work/session" 2>&1 || true)"
echo "$output" | grep -v '^device' || true
echo "$output" | grep -q '^RESULT PASS$'
