#!/usr/bin/env bash
# Times a full compile of GCIDE (Debian's dict-gcide) on two cores and
# reports wall time, peak memory and the size of the result against the
# dictd files. Usage: bench/build_gcide.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
compiler=$build/tools/veltrix-build/veltrix-build
index=/usr/share/dictd/gcide.index
dict=/usr/share/dictd/gcide.dict.dz
[ -x "$compiler" ] || { echo "build $compiler first" >&2; exit 2; }
[ -f "$index" ] || { echo "install dict-gcide first" >&2; exit 2; }
out=$(mktemp -d)/gcide
trap 'rm -rf "$(dirname "$out")"' EXIT

taskset -c 0,1 /usr/bin/time -v "$compiler" --from-dictd "$index" "$dict" -o "$out" \
  2> >(grep -E 'Elapsed|Maximum resident' >&2) | tail -1
echo "cores used: 2 (taskset -c 0,1) of $(nproc)"
echo "dictd files:     $(du -cb "$index" "$dict" | tail -1 | cut -f1) bytes"
echo "data directory:  $(du -sb "$out" | cut -f1) bytes"
du -b "$out"/* | sort -k2 | sed "s|$out/||"
