#!/usr/bin/env bash
# How the data, the compiler and a lookup grow with the dictionary: makes 1x,
# 2x, 4x and 8x GCIDE's text from Debian's dict-gcide (make_scaled_gcide.py),
# compiles each, and prints per scale the compile's wall time, CPU time and
# peak memory (all cores), the wall time of `gzip -6` of the same text on one
# core and the compile's against it, the data directory's size against the
# dictd files (dictzipped, as Debian ships them), and veltrix-lookup against
# dict + a private dictd serving that database alone (lookup_vs_dictd.sh).
# Skips without dict-gcide.
#
#   bench/scaled_gcide.sh [BUILD_DIR]     (default build/release)
#
# SCALES="1 2 4 8" by default; RUNS=N lookups per command (default 20).
# Needs about 1 GB of scratch space at 8x (under $TMPDIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
scales=${SCALES:-1 2 4 8}
compiler=$build/tools/veltrix-build/veltrix-build
[ -x "$compiler" ] || { echo "scaled_gcide: build $compiler first" >&2; exit 2; }
if [ ! -f /usr/share/dictd/gcide.index ] || [ ! -f /usr/share/dictd/gcide.dict.dz ]; then
  echo "scaled_gcide: dict-gcide is not installed; skipped"
  exit 0
fi
command -v dictzip >/dev/null || { echo "scaled_gcide: needs dictzip (apt-get install dictzip)" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# dictd, started by root, reads the databases as its own user.
chmod 755 "$scratch"

# gzip runs on the first core this script may use.
core=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
printf '%-5s %9s %9s %9s %9s %7s %10s %10s %7s\n' scale "build s" "cpu s" "peak MB" "gzip6 s" \
  "/gzip" "data MB" "dictd MB" "ratio"
for n in $scales; do
  python3 "$root/bench/make_scaled_gcide.py" "$n" "$scratch/src"
  /usr/bin/time -f '%e' -o "$scratch/gzip-time" taskset -c "$core" \
    gzip -6 -c "$scratch/src/gcide-x$n.dict" >/dev/null
  read -r gzipped <"$scratch/gzip-time"
  dictzip -f "$scratch/src/gcide-x$n.dict"
  /usr/bin/time -f '%e %U %S %M' -o "$scratch/time" "$compiler" --from-dictd \
    "$scratch/src/gcide-x$n.index" "$scratch/src/gcide-x$n.dict.dz" -o "$scratch/x$n" \
    --no-media >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; exit 1; }
  read -r wall user sys peak <"$scratch/time"
  data=$(du -sk "$scratch/x$n" | cut -f1)
  dictd=$(du -ck "$scratch/src/gcide-x$n.index" "$scratch/src/gcide-x$n.dict.dz" | tail -1 | cut -f1)
  printf '%-5s %9s %9.2f %9.1f %9s %7.2f %10.1f %10.1f %7.2f\n' "${n}x" "$wall" \
    "$(echo "$user + $sys" | bc -l)" "$(echo "$peak / 1024" | bc -l)" "$gzipped" \
    "$(echo "$wall / $gzipped" | bc -l)" "$(echo "$data / 1024" | bc -l)" \
    "$(echo "$dictd / 1024" | bc -l)" "$(echo "$data / $dictd" | bc -l)"
  DICTD_INDEX=$scratch/src/gcide-x$n.index DICTD_DICT=$scratch/src/gcide-x$n.dict.dz \
    RUNS=${RUNS:-20} "$root/bench/lookup_vs_dictd.sh" "$build" "$scratch/x$n" | sed 's/^/      /'
  rm -rf "$scratch/x$n" "$scratch/src"
done
