#!/usr/bin/env bash
# How the data, the compiler and a lookup grow with the dictionary: makes 1x,
# 2x, 4x and 8x GCIDE's text from Debian's dict-gcide (make_scaled_gcide.py),
# compiles each, and prints per scale the compile's wall time and peak memory
# (all cores), the data directory's size against the dictd files (dictzipped,
# as Debian ships them), and veltrix-lookup against dict + a private dictd
# serving that database alone (lookup_vs_dictd.sh). Skips without dict-gcide.
# At the first and the last scale it also times the reader's Enter -> painted
# from outside (reader_timing.sh, on Xvfb). It ends with one table of the
# ratios of this run: ours / dict + dictd, size / dictd files, last / first
# scale, with the machine's load.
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

# Per scale: data and dictd kB, lookup and dict medians, pair ratio, lookup CPU,
# Enter -> painted (all look-ups, first look-up of each word).
declare -A data_kb dictd_kb ours dict pair cpu enter fresh
first_scale=${scales%% *}
last_scale=${scales##* }
mkdir -p "$scratch/config"
load_before=$(uptime)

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
  data_kb[$n]=$data dictd_kb[$n]=$dictd
  printf '%-5s %9s %9.1f %10.1f %10.1f %7.2f\n' "${n}x" "$wall" "$(echo "$peak / 1024" | bc -l)" \
    "$(echo "$data / 1024" | bc -l)" "$(echo "$dictd / 1024" | bc -l)" "$(echo "$data / $dictd" | bc -l)"
  DICTD_INDEX=$scratch/src/gcide-x$n.index DICTD_DICT=$scratch/src/gcide-x$n.dict.dz \
    RUNS=${RUNS:-20} "$root/bench/lookup_vs_dictd.sh" "$build" "$scratch/x$n" >"$scratch/lookup"
  sed 's/^/      /' "$scratch/lookup"
  read -r ours[$n] dict[$n] pair[$n] < <(awk '/^entry / {
      for (i = 1; i <= NF; i++) {
        if ($i == "median" && !a) a = $(i + 1)
        else if ($i == "median" && !b) b = $(i + 1)
        else if ($i == "median") c = $(i + 1)
      }
      print a, (b ? b : "-"), (c ? c : "-") }' "$scratch/lookup")
  # CPU of the lookups alone: the children's user and system time, per run.
  cpu[$n]=$(XDG_CONFIG_HOME=$scratch/config bash -c '
    for _ in $(seq 100); do "$1" "$2" "$3" >/dev/null 2>&1; done; times' _ \
    "$build/tools/veltrix-lookup/veltrix-lookup" "$scratch/x$n" "${WORD:-whale}" |
    awk 'NR == 2 { gsub(/[ms]/, " "); printf "%.2f\n", ($1 * 60 + $2 + $3 * 60 + $4) * 1000 / 100 }')
  echo "      veltrix-lookup CPU (user + system): ${cpu[$n]} ms per lookup (100 lookups)"
  if [ "$n" = "$first_scale" ] || [ "$n" = "$last_scale" ]; then
    "$root/bench/reader_timing.sh" "$build" "$scratch/x$n" >"$scratch/reader" 2>&1 || true
    grep -E 'enter to painted|of which each word' "$scratch/reader" | sed 's/^ */      reader: /' || true
    enter[$n]=$(sed -n 's/^enter to painted entry, from outside.*: median \([0-9.]*\) ms.*/\1/p' "$scratch/reader")
    fresh[$n]=$(sed -n 's/^ *of which each word the first time.*: median \([0-9.]*\) ms.*/\1/p' "$scratch/reader")
  fi
  rm -rf "$scratch/x$n" "$scratch/src"
done

# --- One table of this run's ratios ------------------------------------------------
f=$first_scale l=$last_scale
ratio() { if [[ $1 =~ ^[0-9.]+$ && $2 =~ ^[0-9.]+$ ]] && [ "$(echo "$2 > 0" | bc)" = 1 ]; then printf '%.2f' "$(echo "$1 / $2" | bc -l)"; else echo -; fi; }
mb() { printf '%.1f' "$(echo "$1 / 1024" | bc -l)"; }
echo
echo "load before: $load_before"
echo "load after:  $(uptime)"
printf '%-44s %10s %10s %10s  %s\n' "" "${f}x" "${l}x" "${l}x/${f}x" target
row() { printf '%-44s %10s %10s %10s  %s\n' "$@"; }
row "veltrix-lookup ${WORD:-whale}, median ms" "${ours[$f]}" "${ours[$l]}" "$(ratio "${ours[$l]}" "${ours[$f]}")" "flat: <= 1.15"
row "veltrix-lookup ${WORD:-whale}, CPU ms" "${cpu[$f]}" "${cpu[$l]}" "$(ratio "${cpu[$l]}" "${cpu[$f]}")" ""
row "dict + dictd ${WORD:-whale}, median ms" "${dict[$f]}" "${dict[$l]}" "$(ratio "${dict[$l]}" "${dict[$f]}")" ""
row "ours / dict + dictd (median of pairs)" "${pair[$f]}" "${pair[$l]}" "" "<= 0.6 at 8x"
row "reader Enter -> painted, median ms" "${enter[$f]:--}" "${enter[$l]:--}" "$(ratio "${enter[$l]:-}" "${enter[$f]:-}")" "flat: <= 1.15"
row "  each word the first time, median ms" "${fresh[$f]:--}" "${fresh[$l]:--}" "$(ratio "${fresh[$l]:-}" "${fresh[$f]:-}")" ""
row "data directory, MB" "$(mb "${data_kb[$f]}")" "$(mb "${data_kb[$l]}")" "$(ratio "${data_kb[$l]}" "${data_kb[$f]}")" "<= 8.5 for 8x text"
row "dictd files, MB" "$(mb "${dictd_kb[$f]}")" "$(mb "${dictd_kb[$l]}")" "$(ratio "${dictd_kb[$l]}" "${dictd_kb[$f]}")" ""
row "size / dictd files" "$(ratio "${data_kb[$f]}" "${dictd_kb[$f]}")" "$(ratio "${data_kb[$l]}" "${dictd_kb[$l]}")" "" "<= 1.9 at 1x"
