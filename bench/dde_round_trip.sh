#!/bin/bash
# Times a `veltrix-dde execute '[LOOKUP word]'` round trip to a running reader,
# the whole client process included (start, connect, look-up, reply, exit),
# on a real data directory. The reader runs offscreen with a runtime
# directory of its own; the words are looked up in turn, ROUNDS times.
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
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/run" "$work/config"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
QT_QPA_PLATFORM=offscreen "$reader" "$data/" >"$work/reader.log" 2>&1 &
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
"$client" execute '[FILE.EXIT]' || true
wait "$pid" 2>/dev/null || true
pid=

printf '%s\n' "${times[@]}" | sort -n | awk -v n="$rounds" '
  { t[NR] = $1; sum += $1 }
  END {
    printf "dde round trip, %d look-ups: median %.2f ms, 90th percentile %.2f ms, mean %.2f ms, max %.2f ms\n",
      n, t[int((n + 1) / 2)] / 1000, t[int(n * 0.9)] / 1000, sum / n / 1000, t[n] / 1000
  }'
