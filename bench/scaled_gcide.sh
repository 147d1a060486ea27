#!/usr/bin/env bash
# How the data, the compiler and a lookup grow with the dictionary: makes 1x,
# 2x, 4x and 8x GCIDE's text from Debian's dict-gcide (make_scaled_gcide.py),
# compiles each, and prints per scale the compile's wall time and peak memory
# (all cores), the data directory's size against the dictd files (dictzipped,
# as Debian ships them), and veltrix-lookup against dict + a private dictd
# serving that database alone (lookup_vs_dictd.sh). Skips without dict-gcide.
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

printf '%-5s %9s %9s %10s %10s %7s\n' scale "build s" "peak MB" "data MB" "dictd MB" "ratio"
for n in $scales; do
  python3 "$root/bench/make_scaled_gcide.py" "$n" "$scratch/src"
  dictzip -f "$scratch/src/gcide-x$n.dict"
  /usr/bin/time -f '%e %M' -o "$scratch/time" "$compiler" --from-dictd \
    "$scratch/src/gcide-x$n.index" "$scratch/src/gcide-x$n.dict.dz" -o "$scratch/x$n" \
    --no-media >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; exit 1; }
  read -r wall peak <"$scratch/time"
  data=$(du -sk "$scratch/x$n" | cut -f1)
  dictd=$(du -ck "$scratch/src/gcide-x$n.index" "$scratch/src/gcide-x$n.dict.dz" | tail -1 | cut -f1)
  printf '%-5s %9s %9.1f %10.1f %10.1f %7.2f\n' "${n}x" "$wall" "$(echo "$peak / 1024" | bc -l)" \
    "$(echo "$data / 1024" | bc -l)" "$(echo "$dictd / 1024" | bc -l)" "$(echo "$data / $dictd" | bc -l)"
  DICTD_INDEX=$scratch/src/gcide-x$n.index DICTD_DICT=$scratch/src/gcide-x$n.dict.dz \
    RUNS=${RUNS:-20} "$root/bench/lookup_vs_dictd.sh" "$build" "$scratch/x$n" | sed 's/^/      /'
  rm -rf "$scratch/x$n" "$scratch/src"
done
