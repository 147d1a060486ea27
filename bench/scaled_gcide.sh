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
# Every scale is compiled before anything is timed, so that no compile (all
# cores, then the writeback of its output) weighs on a timing. The first and
# the last scale are then timed against each other taking turns, as
# lookup_vs_dictd.sh times a lookup against dict, so that a machine whose
# load drifts treats both alike: veltrix-lookup (wall and CPU) and the
# reader's Enter -> painted from outside (reader_timing.sh, on Xvfb). It ends
# with one table of the ratios of this run: ours / dict + dictd, size / dictd
# files, last / first scale, with the machine's load.
#
#   bench/scaled_gcide.sh [BUILD_DIR]     (default build/release)
#
# SCALES="1 2 4 8" by default; RUNS=N lookups per command (default 20);
# WORD=whale. Needs about 1.5 GB of scratch space (under $TMPDIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
scales=${SCALES:-1 2 4 8}
runs=${RUNS:-20}
word=${WORD:-whale}
compiler=$build/tools/veltrix-build/veltrix-build
lookup=$build/tools/veltrix-lookup/veltrix-lookup
for program in "$compiler" "$lookup"; do
  [ -x "$program" ] || { echo "scaled_gcide: build $program first" >&2; exit 2; }
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "scaled_gcide: RUNS must be a positive number" >&2; exit 2; }
if [ ! -f /usr/share/dictd/gcide.index ] || [ ! -f /usr/share/dictd/gcide.dict.dz ]; then
  echo "scaled_gcide: dict-gcide is not installed; skipped"
  exit 0
fi
command -v dictzip >/dev/null || { echo "scaled_gcide: needs dictzip (apt-get install dictzip)" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# dictd, started by root, reads the databases as its own user.
chmod 755 "$scratch"
mkdir -p "$scratch/config"
# No user's settings: the lookup opens as on a fresh account.
export XDG_CONFIG_HOME=$scratch/config

# Per scale: data and dictd kB, lookup and dict medians, their pair ratio.
declare -A data_kb dictd_kb ours dict pair
first=${scales%% *}
last=${scales##* }
load_before=$(uptime)

# --- Compile every scale ----------------------------------------------------------
# gzip runs on the first core this script may use.
core=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
printf '%-5s %9s %9s %9s %9s %7s %10s %10s %7s\n' scale "build s" "cpu s" "peak MB" "gzip6 s" \
  "/gzip" "data MB" "dictd MB" "ratio"
for n in $scales; do
  src=$scratch/src$n
  python3 "$root/bench/make_scaled_gcide.py" "$n" "$src"
  /usr/bin/time -f '%e' -o "$scratch/gzip-time" taskset -c "$core" \
    gzip -6 -c "$src/gcide-x$n.dict" >/dev/null
  read -r gzipped <"$scratch/gzip-time"
  dictzip -f "$src/gcide-x$n.dict"
  /usr/bin/time -f '%e %U %S %M' -o "$scratch/time" "$compiler" --from-dictd \
    "$src/gcide-x$n.index" "$src/gcide-x$n.dict.dz" -o "$scratch/x$n" \
    --no-media >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; exit 1; }
  read -r wall user sys peak <"$scratch/time"
  data_kb[$n]=$(du -sk "$scratch/x$n" | cut -f1)
  dictd_kb[$n]=$(du -ck "$src/gcide-x$n.index" "$src/gcide-x$n.dict.dz" | tail -1 | cut -f1)
  printf '%-5s %9s %9.2f %9.1f %9s %7.2f %10.1f %10.1f %7.2f\n' "${n}x" "$wall" \
    "$(echo "$user + $sys" | bc -l)" "$(echo "$peak / 1024" | bc -l)" "$gzipped" \
    "$(echo "$wall / $gzipped" | bc -l)" "$(echo "${data_kb[$n]} / 1024" | bc -l)" \
    "$(echo "${dictd_kb[$n]} / 1024" | bc -l)" "$(echo "${data_kb[$n]} / ${dictd_kb[$n]}" | bc -l)"
done
# What the compiles wrote goes to disk now, not during the timings.
sync

# --- Each scale against dict + dictd ----------------------------------------------
for n in $scales; do
  echo "${n}x:"
  DICTD_INDEX=$scratch/src$n/gcide-x$n.index DICTD_DICT=$scratch/src$n/gcide-x$n.dict.dz \
    RUNS=$runs WORD=$word "$root/bench/lookup_vs_dictd.sh" "$build" "$scratch/x$n" >"$scratch/lookup"
  sed 's/^/      /' "$scratch/lookup"
  read -r ours[$n] dict[$n] pair[$n] < <(awk '/^entry / {
      for (i = 1; i <= NF; i++) {
        if ($i == "median" && !a) a = $(i + 1)
        else if ($i == "median" && !b) b = $(i + 1)
        else if ($i == "median") c = $(i + 1)
      }
      print a, (b ? b : "-"), (c ? c : "-") }' "$scratch/lookup")
done

# --- The last scale against the first, taking turns --------------------------------
# Microseconds of one run into $elapsed, as lookup_vs_dictd.sh measures.
time_once() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  local end=$EPOCHREALTIME
  elapsed=$((${end//[.,]/} - ${start//[.,]/}))
}
# Milliseconds of CPU (user + system) per lookup, over 25 lookups: what the
# shell's children used (bash's times).
cpu_per_run() {
  bash -c 'for _ in $(seq 25); do "$@" >/dev/null 2>&1; done; times' _ "$@" |
    awk 'NR == 2 { gsub(/[ms]/, " "); printf "%.4f\n", ($1 * 60 + $2 + $3 * 60 + $4) * 1000 / 25 }'
}
: >"$scratch/scale-times"
: >"$scratch/scale-cpu"
time_once "$lookup" "$scratch/x$first" "$word"
time_once "$lookup" "$scratch/x$last" "$word"
for _ in $(seq "$runs"); do
  time_once "$lookup" "$scratch/x$first" "$word"
  a=$elapsed
  time_once "$lookup" "$scratch/x$last" "$word"
  echo "$a $elapsed" >>"$scratch/scale-times"
  echo "$(cpu_per_run "$lookup" "$scratch/x$first" "$word")" \
    "$(cpu_per_run "$lookup" "$scratch/x$last" "$word")" >>"$scratch/scale-cpu"
done
# Median of column 1, of column 2, and of the pairs' ratios column 2 / column 1.
medians() {
  awk '{ a[NR] = $1; b[NR] = $2; r[NR] = $1 > 0 ? $2 / $1 : 0 }
    function sort(v, n,   i, j, t) { for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j > 0 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t } }
    function median(v, n) { return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
    END { n = NR; sort(a, n); sort(b, n); sort(r, n); printf "%.3f %.3f %.3f\n", median(a, n) / scale, median(b, n) / scale, median(r, n) }' scale="$2" "$1"
}
read -r wall_first wall_last wall_ratio < <(medians "$scratch/scale-times" 1000)
read -r cpu_first cpu_last cpu_ratio < <(medians "$scratch/scale-cpu" 1)
echo "${last}x against ${first}x, taking turns ($runs pairs): veltrix-lookup $word median $wall_first ms / $wall_last ms (ratio of pairs $wall_ratio), CPU $cpu_first ms / $cpu_last ms (ratio $cpu_ratio)"

# The reader's Enter -> painted, twice at each scale, in turns.
declare -A enter fresh
for round in 1 2; do
  for n in "$first" "$last"; do
    "$root/bench/reader_timing.sh" "$build" "$scratch/x$n" >"$scratch/reader" 2>&1 || true
    grep -E 'enter to painted|of which each word' "$scratch/reader" |
      sed "s/^ */      ${n}x reader, round $round: /" || true
    e=$(sed -n 's/^enter to painted entry, from outside.*: median \([0-9.]*\) ms.*/\1/p' "$scratch/reader")
    f=$(sed -n 's/^ *of which each word the first time.*: median \([0-9.]*\) ms.*/\1/p' "$scratch/reader")
    enter[$n]="${enter[$n]:-} $e" fresh[$n]="${fresh[$n]:-} $f"
  done
done
# The mean of the rounds' medians; "-" when the reader could not be timed.
mean() { awk '{ for (i = 1; i <= NF; i++) s += $i } END { if (NF) printf "%.2f", s / NF; else printf "-" }' <<<"$1"; }

# --- One table of this run's ratios ------------------------------------------------
ratio() {
  if [[ $1 =~ ^[0-9.]+$ && $2 =~ ^[0-9.]+$ ]] && [ "$(echo "$2 > 0" | bc)" = 1 ]; then
    printf '%.2f' "$(echo "$1 / $2" | bc -l)"
  else
    echo -
  fi
}
mb() { printf '%.1f' "$(echo "$1 / 1024" | bc -l)"; }
row() { printf '%-44s %10s %10s %10s  %s\n' "$@"; }
enter_first=$(mean "${enter[$first]}") enter_last=$(mean "${enter[$last]}")
fresh_first=$(mean "${fresh[$first]}") fresh_last=$(mean "${fresh[$last]}")
echo
echo "load before: $load_before"
echo "load after:  $(uptime)"
row "" "${first}x" "${last}x" "${last}x/${first}x" target
row "veltrix-lookup $word, median ms (in turns)" "$wall_first" "$wall_last" "$wall_ratio" "flat: <= 1.15"
row "veltrix-lookup $word, CPU ms (in turns)" "$cpu_first" "$cpu_last" "$cpu_ratio" ""
row "veltrix-lookup $word, median ms (vs dict)" "${ours[$first]}" "${ours[$last]}" \
  "$(ratio "${ours[$last]}" "${ours[$first]}")" ""
row "dict + dictd $word, median ms" "${dict[$first]}" "${dict[$last]}" \
  "$(ratio "${dict[$last]}" "${dict[$first]}")" ""
row "ours / dict + dictd (median of pairs)" "${pair[$first]}" "${pair[$last]}" "" "<= 0.6 at 8x"
row "reader Enter -> painted, median ms" "$enter_first" "$enter_last" \
  "$(ratio "$enter_last" "$enter_first")" "flat: <= 1.15"
row "  each word the first time, median ms" "$fresh_first" "$fresh_last" \
  "$(ratio "$fresh_last" "$fresh_first")" ""
row "data directory, MB" "$(mb "${data_kb[$first]}")" "$(mb "${data_kb[$last]}")" \
  "$(ratio "${data_kb[$last]}" "${data_kb[$first]}")" "<= 8.5 for 8x text"
row "dictd files, MB" "$(mb "${dictd_kb[$first]}")" "$(mb "${dictd_kb[$last]}")" \
  "$(ratio "${dictd_kb[$last]}" "${dictd_kb[$first]}")" ""
row "size / dictd files" "$(ratio "${data_kb[$first]}" "${dictd_kb[$first]}")" \
  "$(ratio "${data_kb[$last]}" "${dictd_kb[$last]}")" "" "<= 1.9 at 1x"
