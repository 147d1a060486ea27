#!/bin/bash
# Times the chooser of installed dictionaries as a user meets it:
#   choosing GCIDE with no cache yet to its first painted entry, against the
#   compile alone (veltrix-build --from-dictd of the same files);
#   switching between two compiled dictionaries to the painted entry.
# It runs the real reader on an X server of its own (Xvfb; offscreen without
# it) with a scratch cache and settings, drives it with a reader script
# (VELTRIX_SCRIPT) and reads its timing log (VELTRIX_TIMING).
#
#   bench/dictionary_switch.sh [BUILDDIR]     default: build/release
#
# Needs dict-gcide and dict-wn (Debian), and the targets veltrix and veltrix-build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
reader=$build/tools/veltrix/veltrix
compiler=$build/tools/veltrix-build/veltrix-build
for file in /usr/share/dictd/gcide.index /usr/share/dictd/wn.index; do
  [ -f "$file" ] || { echo "dictionary_switch: $file is missing (apt-get install dict-gcide dict-wn)" >&2; exit 2; }
done
work=$(mktemp -d)
xserver=
cleanup() {
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config" "$work/cache" "$work/run"
chmod 700 "$work/run"

start=$(date +%s%N)
"$compiler" --from-dictd /usr/share/dictd/gcide.index /usr/share/dictd/gcide.dict.dz \
  -o "$work/alone" >/dev/null
compile_ms=$(( ($(date +%s%N) - start) / 1000000 ))
rm -rf "$work/alone"

# Start on WordNet (compiled first, not timed), then GCIDE with no cache, then
# back and forth between the two compiled ones.
XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config XDG_DATA_DIRS=/usr/share \
  "$build/tools/veltrix-lookup/veltrix-lookup" -d wn house >/dev/null
{
  echo "wait 500"
  echo "dictionary The Collaborative"
  for _ in 1 2 3 4 5; do
    echo "dictionary WordNet"
    echo "dictionary The Collaborative"
  done
  echo "close"
} > "$work/script"

export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
export VELTRIX_SCRIPT=$work/script VELTRIX_TIMING=$work/timing.log
if command -v Xvfb >/dev/null; then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 >/dev/null 2>&1 &
  xserver=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$work/display")
else
  export QT_QPA_PLATFORM=offscreen
fi
# Started on the cached WordNet, through the chooser's own catalogue.
XDG_DATA_DIRS=/usr/share timeout 300 "$reader" "$work/cache/veltrix/wn/" >/dev/null 2>&1

# Each "dictionary chosen" line to the next painted entry.
awk -v compile="$compile_ms" '
  / dictionary chosen / { chosen = $1; what = $0; sub(/.* dictionary chosen /, "", what); next }
  / entry / && chosen != "" {
    ms = $1 - chosen; chosen = ""
    if (first == "") {
      first = ms
      printf "GCIDE without a cache, chosen to painted entry: %.0f ms (compile alone %d ms, %.2fx; target under 2x)\n", ms, compile, ms / compile
    } else {
      n++; sum += ms; if (ms > worst) worst = ms
    }
  }
  END {
    if (n > 0) printf "switching between two compiled dictionaries: %d switches, mean %.1f ms, worst %.1f ms (target under 50 ms)\n", n, sum / n, worst
  }' "$work/timing.log"
