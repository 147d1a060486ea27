#!/bin/bash
# Times veltrix-lookup against dict and a local dictd on the same GCIDE data,
# whole processes, taking turns (lookup, dict, lookup, dict ...) so that a
# machine whose speed drifts treats both alike:
#   an entry      veltrix-lookup WORD          dict -d gcide WORD
#   completion    veltrix-lookup --complete P  dict -d gcide -m -s prefix P
# It prints each one's minimum and median and the ratio lookup/dict of the
# pairs (minimum and median). The dictd is a private one: its own
# configuration, port, pid file and log under a temporary directory, on
# Debian's gcide files; it is stopped on exit, and a system dictd is never
# touched. Without dict, dictd or the gcide files the peer is skipped and
# veltrix-lookup is timed alone.
#
#   bench/lookup_vs_dictd.sh [BUILDDIR] [DATADIR]    defaults: build/release BUILDDIR/data/gcide
#
# RUNS=N pairs per command (default 40); WORD=whale, PREFIX=whal by default.
# DICTD_INDEX and DICTD_DICT name the dictd files the peer serves (Debian's
# gcide by default), so that a data directory compiled from other files
# (bench/scaled_gcide.sh) is timed against its own source.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
data=${2:-$build/data/gcide}
runs=${RUNS:-40}
word=${WORD:-whale}
prefix=${PREFIX:-whal}
lookup=$build/tools/veltrix-lookup/veltrix-lookup
gcide_index=${DICTD_INDEX:-/usr/share/dictd/gcide.index}
gcide_dict=${DICTD_DICT:-/usr/share/dictd/gcide.dict.dz}
[ -x "$lookup" ] || { echo "lookup_vs_dictd: $lookup is not built" >&2; exit 2; }
[ -d "$data" ] || { echo "lookup_vs_dictd: no data directory $data" >&2; exit 2; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "lookup_vs_dictd: RUNS must be a positive number" >&2; exit 2; }

work=$(mktemp -d /tmp/lookup-vs-dictd-XXXXXX)
dictd_pid=
cleanup() {
  if [ -n "$dictd_pid" ]; then
    kill "$dictd_pid" 2>/dev/null || true
    wait "$dictd_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$work/config"
# No user's settings: the lookup opens as on a fresh account.
export XDG_CONFIG_HOME=$work/config

# --- The private dictd ---------------------------------------------------------
peer=
if command -v dict >/dev/null && command -v dictd >/dev/null &&
   [ -r "$gcide_index" ] && [ -r "$gcide_dict" ]; then
  # A port nobody listens on: dict fails to connect to it.
  for _ in $(seq 20); do
    port=$((20000 + RANDOM % 20000))
    dict -h 127.0.0.1 -p "$port" -D >/dev/null 2>&1 || break
  done
  # Started by root, dictd drops to its own user before it reads its
  # configuration: the directory and the file must be readable to it.
  chmod 755 "$work"
  cat > "$work/dictd.conf" <<EOF
global {
  listen_to 127.0.0.1
  port $port
  pid_file $work/dictd.pid
}
access {
  allow 127.0.0.1
  allow localhost
}
database gcide {
  data  "$gcide_dict"
  index "$gcide_index"
}
EOF
  dictd --config "$work/dictd.conf" -d nodetach --fast-start >"$work/dictd.out" 2>&1 &
  dictd_pid=$!
  for _ in $(seq 100); do
    dict -h 127.0.0.1 -p "$port" -d gcide "$word" >/dev/null 2>&1 && { peer=1; break; }
    kill -0 "$dictd_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$peer" ]; then
    echo "lookup_vs_dictd: the private dictd did not answer; timing veltrix-lookup alone" >&2
    sed 's/^/  dictd: /' "$work/dictd.out" >&2 || true
  fi
else
  echo "lookup_vs_dictd: no dict, dictd or $gcide_index; timing veltrix-lookup alone"
fi

# --- Timing ----------------------------------------------------------------------
# Microseconds one run takes, fork and exec included, output discarded, into
# $elapsed (no command substitution: its own fork would be timed as well).
time_once() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  local end=$EPOCHREALTIME
  # EPOCHREALTIME is seconds with six decimals, the point as the locale writes it.
  elapsed=$((${end//[.,]/} - ${start//[.,]/}))
}

# compare NAME -- LOOKUP ARGS... -- DICT ARGS...: RUNS pairs after one of each not counted.
compare() {
  local name=$1
  shift 2
  local a=() b=()
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  time_once "${a[@]}"
  [ -n "$peer" ] && time_once "${b[@]}"
  : > "$work/times"
  local ta tb
  for _ in $(seq "$runs"); do
    time_once "${a[@]}"
    ta=$elapsed tb=0
    if [ -n "$peer" ]; then
      time_once "${b[@]}"
      tb=$elapsed
    fi
    echo "$ta $tb" >> "$work/times"
  done
  awk -v name="$name" -v peer="$peer" '
    { a[NR] = $1 / 1000; b[NR] = $2 / 1000; if ($2 > 0) r[NR] = $1 / $2 }
    function sort(v, n,   i, j, t) { for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j > 0 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t } }
    function median(v, n) { return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
    END {
      n = NR; sort(a, n)
      printf "%-28s veltrix-lookup min %6.2f ms  median %6.2f ms", name, a[1], median(a, n)
      if (peer) {
        sort(b, n); sort(r, n)
        printf " | dict min %6.2f ms  median %6.2f ms | ratio min %.2f  median %.2f", b[1], median(b, n), r[1], median(r, n)
      }
      printf "  (%d runs)\n", n
    }' "$work/times"
}

echo "data: $data; word '$word', prefix '$prefix'"
[ -n "$peer" ] && echo "peer: dict against a private dictd on 127.0.0.1:$port ($gcide_index)"
compare "entry ($word)" -- "$lookup" "$data" "$word" \
  -- dict -h 127.0.0.1 -p "${port:-0}" -d gcide "$word"
compare "completion ($prefix)" -- "$lookup" "$data" --complete "$prefix" \
  -- dict -h 127.0.0.1 -p "${port:-0}" -d gcide -m -s prefix "$prefix"
