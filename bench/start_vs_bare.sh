#!/bin/bash
# The reader against the floor a Qt reader cannot go below (bench/bare_window:
# a bare Qt Widgets main window with a word box and a text widget showing a
# fixed text), measured the same way from outside on an X server of its own
# (Xvfb) with bench/frame_probe:
#   start to the first painted entry: from the program's start until the
#     entry view's (the text widget's) pixels on the screen stop changing;
#   resident memory once that frame is on the screen (VmRSS, /proc);
#   Enter to the painted entry: a word typed into the word box, Return sent
#     as a key through the X server, the milliseconds until the pixels change.
# The two programs run in turn, RUNS times each (a fresh settings file every
# time), and each figure is given as minimum and median over the runs with
# the ratio ours / bare; the Enter figures pool every run's look-ups (median,
# max). The machine's load is printed with them: on a shared machine compare
# minimums.
#
#   bench/start_vs_bare.sh [BUILDDIR] [DATADIR]     defaults: build/release BUILDDIR/data/gcide
#
# RUNS (default 7) sets the number of starts of each program. BEFORE=READER
# adds another build of the reader (an earlier commit's), started in the same
# turns and shown as "before" beside ours. Needs Xvfb and the targets veltrix,
# bare_window and frame_probe in BUILDDIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
data=${2:-$build/data/gcide}
reader=$build/tools/veltrix/veltrix
bare=$build/bench/bare_window
probe=$build/bench/frame_probe
runs=${RUNS:-7}
before=${BEFORE:-}
for program in "$reader" "$bare" "$probe" ${before:+"$before"}; do
  [ -x "$program" ] || { echo "start_vs_bare: $program is not built" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "start_vs_bare: needs Xvfb" >&2; exit 2; }

work=$(mktemp -d)
xserver=
cleanup() {
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xserver=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "start_vs_bare: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb

# A home, settings and runtime directory of its own for each start.
fresh() {
  rm -rf "$work/home"
  mkdir -p -m 700 "$work/home/config" "$work/home/run"
  : > "$work/home/config/veltrix.ini"
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_RUNTIME_DIR=$work/home/run
}

# One start of each to learn where the text is painted: the reader's timing
# log names its entry view and word box, the bare window prints its own.
fresh
VELTRIX_TIMING=$work/learn.log "$reader" "$data" >/dev/null 2>&1 &
learning=$!
for _ in $(seq 200); do grep -q first-paint "$work/learn.log" 2>/dev/null && break; sleep 0.05; done
read -r ourPage ourWordBox < <(sed -n 's/.* page=\([^ ]*\) wordbox=\([^ ]*\).*/\1 \2/p' "$work/learn.log")
# The bare window gets the size of the reader's main window (the largest
# top-level window it shows).
size=555x512
if command -v xwininfo >/dev/null; then
  sleep 0.3
  found=$(xwininfo -root -children | sed -n 's/.*"veltrix")  *\([0-9]*\)x\([0-9]*\)+.*/\1 \2/p' |
    sort -k1,1n -k2,2n | awk '{ if ($1 * $2 > best) { best = $1 * $2; s = $1 "x" $2 } } END { print s }')
  [ -n "$found" ] && size=$found
fi
kill "$learning"; wait "$learning" 2>/dev/null || true
fresh
"$bare" "${size%x*}" "${size#*x}" > "$work/bare.out" 2>/dev/null &
learning=$!
for _ in $(seq 200); do [ -s "$work/bare.out" ] && break; sleep 0.05; done
read -r barePage bareWordBox < <(sed -n 's/page=\([^ ]*\) wordbox=\([^ ]*\).*/\1 \2/p' "$work/bare.out")
kill "$learning"; wait "$learning" 2>/dev/null || true
[ -n "$ourPage" ] && [ -n "$barePage" ] || { echo "start_vs_bare: no first paint" >&2; exit 1; }

# One measured start: launch, then look-ups through the word box.
measure() {  # NAME PAGE WORDBOX COMMAND
  local name=$1 page=$2 wordbox=$3 command=$4 wx wy
  IFS=, read -r wx wy _ _ <<< "$wordbox"
  local steps=("launch:$command" move:$((wx + 10)),$((wy + 5)) wait:300)
  for word in whale zebra lead kind house ocean; do steps+=(type:$word key:Return); done
  fresh
  "$probe" "$page" "${steps[@]}" 2>/dev/null | sed "s/^/$name /" >> "$work/results"
}
: > "$work/results"
load=$(cut -d' ' -f1-3 /proc/loadavg)
for ((i = 0; i < runs; i++)); do
  measure ours "$ourPage" "$ourWordBox" "'$reader' '$data'"
  measure bare "$barePage" "$bareWordBox" "'$bare' ${size%x*} ${size#*x}"
  # The earlier build lays its window out as ours does.
  [ -n "$before" ] && measure before "$ourPage" "$ourWordBox" "'$before' '$data'"
done
echo "data: $data; display: Xvfb $DISPLAY; bare window ${size}; $runs starts each"
echo "load average before: $load, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
awk '
  function sort(v, n,   i, j, t) { for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j > 0 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t } }
  function field(line, key,   i, n, a, b) {
    n = split(line, a, " ")
    for (i = 1; i <= n; i++) { split(a[i], b, "="); if (b[1] == key) return b[2] }
    return ""
  }
  $2 == "launch" && $3 != "none" {
    name = $1
    paint[name, ++np[name]] = field($0, "settled_ms")
    rss[name, ++nr[name]] = field($0, "rss_kb") / 1024
  }
  $2 == "key" && $4 != "none" { enter[$1, ++ne[$1]] = field($0, "first_ms") }
  function figures(what, name, n,   v, i) {
    for (i = 1; i <= n; i++) v[i] = what == "paint" ? paint[name, i] : what == "rss" ? rss[name, i] : enter[name, i]
    sort(v, n)
    lo[name] = v[1]; mid[name] = v[int((n + 1) / 2)]; hi[name] = v[n]
  }
  function line(title, what, unit, last) {
    figures(what, "bare", what == "enter" ? ne["bare"] : np["bare"])
    figures(what, "ours", what == "enter" ? ne["ours"] : np["ours"])
    if (last == "max")
      printf "%-34s bare median %7.2f max %7.2f %s | ours median %7.2f max %7.2f %s | ours/bare median %.2f, max %.2f\n",
        title, mid["bare"], hi["bare"], unit, mid["ours"], hi["ours"], unit, mid["ours"] / mid["bare"], hi["ours"] / hi["bare"]
    else
      printf "%-34s bare min %7.2f median %7.2f %s | ours min %7.2f median %7.2f %s | ours/bare min %.2f, median %.2f\n",
        title, lo["bare"], mid["bare"], unit, lo["ours"], mid["ours"], unit, lo["ours"] / lo["bare"], mid["ours"] / mid["bare"]
    if (what == "enter")
      printf "%-34s bare min %7.2f ms | ours min %7.2f ms | ours/bare min %.2f\n", "", lo["bare"], lo["ours"], lo["ours"] / lo["bare"]
  }
  # The earlier build beside bare and ours.
  function beside(title, what, unit,   n) {
    if (np["before"] == 0) return
    n = what == "enter" ? ne["before"] : np["before"]
    figures(what, "before", n)
    if (what == "enter")
      printf "%-34s before median %7.2f max %7.2f min %7.2f %s | before/bare median %.2f | ours/before median %.2f\n",
        "", mid["before"], hi["before"], lo["before"], unit, mid["before"] / mid["bare"], mid["ours"] / mid["before"]
    else
      printf "%-34s before min %7.2f median %7.2f %s | before/bare min %.2f, median %.2f | ours/before min %.2f\n",
        "", lo["before"], mid["before"], unit, lo["before"] / lo["bare"], mid["before"] / mid["bare"], lo["ours"] / lo["before"]
  }
  END {
    if (np["ours"] == 0 || np["bare"] == 0) { print "start_vs_bare: a program never painted"; exit 1 }
    line("start to first painted entry", "paint", "ms", "min")
    beside("start to first painted entry", "paint", "ms")
    line("resident memory after that paint", "rss", "MB", "min")
    beside("resident memory after that paint", "rss", "MB")
    if (ne["ours"] == 0 || ne["bare"] == 0) { print "enter to painted entry: nothing changed on the screen"; exit 1 }
    line("enter to painted entry", "enter", "ms", "max")
    beside("enter to painted entry", "enter", "ms")
  }' "$work/results"
[ -n "${START_VS_BARE_LOG:-}" ] && cp "$work/results" "$START_VS_BARE_LOG"
exit 0
