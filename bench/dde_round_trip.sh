#!/bin/bash
# Times a `veltrix-dde execute '[LOOKUP word]'` round trip to a running reader,
# the whole client process included (start, connect, look-up, reply, exit),
# on a real data directory. The reader runs on an X server of its own (Xvfb;
# offscreen without it) with a runtime directory of its own; the words are
# looked up in turn, ROUNDS times. On Xvfb, bench/frame_probe then times the
# same look-ups to what the user sees: from the client's start to the first
# change of the entry view's pixels on the screen.
#
#   bench/dde_round_trip.sh [BUILDDIR] [DATADIR]     defaults: build/release BUILDDIR/data/gcide
#
# ROUNDS (default 200) sets the number of round trips.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
data=${2:-$build/data/gcide}
reader=$build/tools/veltrix/veltrix
client=$build/tools/veltrix-dde/veltrix-dde
rounds=${ROUNDS:-200}
for program in "$reader" "$client"; do
  [ -x "$program" ] || { echo "dde_round_trip: $program is not built" >&2; exit 2; }
done

work=$(mktemp -d)
pid=
xserver=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/run" "$work/config"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
platform=offscreen
if command -v Xvfb >/dev/null; then
  for n in $(seq 90 140); do [ -e /tmp/.X11-unix/X$n ] || break; done
  Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xserver=$!
  for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
  export DISPLAY=:$n
  platform=xcb
fi
VELTRIX_TIMING=$work/timing.log QT_QPA_PLATFORM=$platform "$reader" "$data/" >"$work/reader.log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  "$client" topics >/dev/null 2>&1 && break
  sleep 0.1
done
"$client" topics >/dev/null || { echo "dde_round_trip: the reader does not serve" >&2; exit 1; }

words=(whale dictionary zebra apple house run light water stone ocean)
times=()
for ((i = 0; i < rounds; i++)); do
  word=${words[i % ${#words[@]}]}
  start=${EPOCHREALTIME/./}
  "$client" execute "[LOOKUP $word]"
  end=${EPOCHREALTIME/./}
  times+=($((end - start)))
done

# The same look-ups to the painted frame, seen from outside.
probe=$build/bench/frame_probe
painted=
if [ "$platform" = xcb ] && [ -x "$probe" ]; then
  page=$(sed -n 's/.* page=\([^ ]*\) .*/\1/p' "$work/timing.log")
  steps=()
  for ((i = 0; i < 40; i++)); do
    steps+=("run:$client execute '[LOOKUP ${words[(i + 1) % ${#words[@]}]}]'")
  done
  [ -n "$page" ] && "$probe" "$page" "${steps[@]}" > "$work/probe.txt" || true
  painted=$work/probe.txt
fi
"$client" execute '[FILE.EXIT]' || true
wait "$pid" 2>/dev/null || true
pid=

echo "display: $platform"
printf '%s\n' "${times[@]}" | sort -n | awk -v n="$rounds" '
  { t[NR] = $1; sum += $1 }
  END {
    printf "dde round trip (client process), %d look-ups: median %.2f ms, 90th percentile %.2f ms, mean %.2f ms, max %.2f ms\n",
      n, t[int((n + 1) / 2)] / 1000, t[int(n * 0.9)] / 1000, sum / n / 1000, t[n] / 1000
  }'
if [ -n "$painted" ]; then
  awk '
    $1 == "run" && $2 != "none" { split($2, a, "="); first[++n] = a[2] }
    function sort(v, n,   i, j, t) { for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j > 0 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t } }
    END {
      if (n == 0) { print "dde look-up to painted entry: nothing changed on the screen"; exit }
      sort(first, n)
      printf "dde look-up to painted entry, from outside (client start to changed pixels): median %.2f ms, max %.2f ms over %d look-ups\n", first[int((n + 1) / 2)], first[n], n
    }' "$painted"
fi
