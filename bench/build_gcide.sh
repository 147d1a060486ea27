#!/usr/bin/env bash
# Times a full compile of GCIDE (Debian's dict-gcide) on one core, on two and
# on every core, and reports the best and the median wall time and peak memory
# of RUNS runs each (default 3; the machine may be busy), then the size of the
# result against the dictd files. Skips when dict-gcide is not installed.
# Usage: bench/build_gcide.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${RUNS:-3}
compiler=$build/tools/veltrix-build/veltrix-build
index=/usr/share/dictd/gcide.index
dict=/usr/share/dictd/gcide.dict.dz
[ -x "$compiler" ] || { echo "build $compiler first" >&2; exit 2; }
if [ ! -f "$index" ] || [ ! -f "$dict" ]; then
  echo "build_gcide: dict-gcide is not installed; skipped"
  exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=$scratch/gcide
all=$(nproc)

# One compile on the given cores: "SECONDS KIB" (wall time, peak resident memory).
compile() {
  taskset -c "$1" /usr/bin/time -f '%e %M' -o "$scratch/time" \
    "$compiler" --from-dictd "$index" "$dict" -o "$out" >"$scratch/log"
  cat "$scratch/time"
}

# The best and the median of a list of numbers, one a line.
best_median() {
  sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m }'
}

echo "cores  wall best / median   peak best / median (of $runs runs; whole process: import, build, check)"
for cores in "0" "0,1" "0-$((all - 1))"; do
  : >"$scratch/walls"
  : >"$scratch/peaks"
  for _ in $(seq "$runs"); do
    read -r wall kib < <(compile "$cores")
    echo "$wall" >>"$scratch/walls"
    echo "$kib" >>"$scratch/peaks"
  done
  read -r best median < <(best_median <"$scratch/walls")
  read -r low middle < <(best_median <"$scratch/peaks")
  count=$(taskset -c "$cores" nproc)
  printf '%5s  %6.2f s / %6.2f s    %4d MiB / %4d MiB\n' "$count" "$best" "$median" \
    $((${low%.*} / 1024)) $((${middle%.*} / 1024))
done
tail -2 "$scratch/log"
echo "dictd files:     $(du -cb "$index" "$dict" | tail -1 | cut -f1) bytes"
echo "data directory:  $(du -sb "$out" | cut -f1) bytes"
du -b "$out"/* | sort -k2 | sed "s|$out/||"
