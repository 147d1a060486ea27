#!/bin/bash
# The entry as a screen reader meets it: the reader on a virtual X server of
# its own with a session bus of its own, its accessibility bridge on, read
# through the AT-SPI bus (tests/app/accessibility_probe.py). Skipped, with
# the reason, when Xvfb, dbus-run-session, at-spi2-core or python3-pyatspi
# is missing.
#
#   accessibility_test.sh READER BUILDER SAMPLES
set -u
reader=$1 builder=$2 samples=$3
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
command -v Xvfb >/dev/null || skip "Xvfb is not installed"
command -v dbus-run-session >/dev/null || skip "dbus-run-session (dbus-daemon) is not installed"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"
# Debian's own Python, where python3-pyatspi installs its module.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run" "$work/config" "$work/cache"
chmod 700 "$work/run"
export HOME=$work XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
"$builder" "$samples"/main/*.vsrc -o "$work/data" >/dev/null || { echo "cannot build the sample"; exit 1; }
dbus-run-session -- "$python" "$here/accessibility_probe.py" "$reader" "$work/data/"
