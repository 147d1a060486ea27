#!/bin/bash
# Times the reader as a user meets it, on a real data directory:
#   start to the first painted entry, each keystroke in the word box to its
#   completed text, each entry shown (document load, layout, paint), the
#   resident memory after 100 entries, and Back through entries whose
#   documents are kept decoded.
# It runs the real program on an X server of its own (Xvfb, started before the
# clock runs; offscreen without it), drives it with a reader script
# (VELTRIX_SCRIPT) and reads its timing log (VELTRIX_TIMING): these figures
# are the reader's own breakdown. On Xvfb it then starts the reader once more
# and times it as the user sees it, from outside (bench/frame_probe): a word
# typed into the word box, Return sent as a key through the X server, and the
# milliseconds until the entry view's pixels on the screen change.
#
#   bench/reader_timing.sh [BUILDDIR] [DATADIR]     defaults: build/release BUILDDIR/data/gcide
#
# READER_TIMING_LOG=FILE keeps a copy of the timing log.
# Needs the targets veltrix and largest_entry in BUILDDIR (and frame_probe for
# the figures from outside).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
data=${2:-$build/data/gcide}
reader=$build/tools/veltrix/veltrix
scan=$build/bench/largest_entry
for program in "$reader" "$scan"; do
  [ -x "$program" ] || { echo "reader_timing: $program is not built" >&2; exit 2; }
done

work=$(mktemp -d)
xserver=
cleanup() {
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config"
# Start on the entry for "dictionary", remember nothing.
: > "$work/config/veltrix.ini"

read -r count largest bytes other headword < <("$scan" "$data")
echo "data: $data, $count headwords; longest entry: '$headword' (position $largest, $bytes bytes)"

{
  echo "wait 300"
  for word in whale zebra lead kind dictionary; do
    echo "type $word"
    echo "key Return"
  done
  # 100 entries in all: five chosen above, 92 spread over the word list, the
  # longest one from another document, another entry of its document, and the
  # longest one again from its own document.
  for i in $(seq 1 92); do echo "position $(( (count - 1) * i / 93 ))"; done
  echo "position $largest"
  echo "position $other"
  echo "position $largest"
  echo "memory"
  # Back through the last entries: their documents are kept decoded.
  for _ in 1 2 3 4 5 6; do echo "back"; done
  echo "close"
} > "$work/script"

export XDG_CONFIG_HOME=$work/config VELTRIX_SCRIPT=$work/script VELTRIX_TIMING=$work/timing.log
if command -v Xvfb >/dev/null; then
  for n in $(seq 90 140); do [ -e /tmp/.X11-unix/X$n ] || break; done
  Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xserver=$!
  for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
  export DISPLAY=:$n QT_QPA_PLATFORM=xcb
  platform="Xvfb :$n"
else
  export QT_QPA_PLATFORM=offscreen
  platform=offscreen
fi
launched=$(date +%s%3N)
timeout 120 "$reader" "$data" 2>/dev/null
[ -n "${READER_TIMING_LOG:-}" ] && cp "$work/timing.log" "$READER_TIMING_LOG"
echo "display: $platform"
awk -v launched="$launched" -v largest="$headword" '
  $2 == "start" { split($3, a, "="); start = a[2] }
  $2 == "first-paint" { split($3, a, "="); paint = a[2]; paintSinceMain = $1 }
  $2 == "key" && $3 != "Return" { n = split($NF, a, "="); keys[++k] = a[2] }
  $2 == "entry" && afterMemory {
    kept = 0; show = 0
    for (i = 3; i <= NF; i++) {
      split($i, a, "=")
      if (a[1] == "cached") kept = a[2]
      if (a[1] == "show_ms") show = a[2]
    }
    if (kept == 1) cachedShow[++c] = show
    next
  }
  $2 == "entry" {
    show = paintMs = 0; loaded = 0
    for (i = 3; i <= NF; i++) {
      split($i, a, "=")
      if (a[1] == "show_ms") show = a[2]
      if (a[1] == "paint_ms") paintMs = a[2]
      if (a[1] == "loaded") loaded = a[2]
      if (a[1] == "lines") lines = a[2]
    }
    total = show + paintMs
    entries[++e] = total
    if (index($0, "entry " largest " ") > 0) {
      if (loaded) { bigLoaded = total; bigLoadedText = sprintf("show %.2f + paint %.2f ms, %d lines", show, paintMs, lines) }
      else bigCached = total
    }
  }
  $2 == "memory" { split($3, a, "="); rss = a[2]; afterMemory = 1 }
  function sort(v, n,   i, j, t) { for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j > 0 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t } }
  END {
    sort(keys, k); sort(entries, e)
    printf "start to first painted entry: %d ms from exec (reader: %d ms from main to paint, target < 300 ms)\n", paint - launched, paintSinceMain
    printf "  (of which %d ms from exec to main: loading the program and its libraries)\n", start - launched
    printf "keystroke to completed text: median %.3f ms, max %.3f ms over %d typed keys (target < 5 ms)\n", keys[int((k + 1) / 2)], keys[k], k
    printf "entry shown (load + layout + paint): median %.2f ms, max %.2f ms over %d entries\n", entries[int((e + 1) / 2)], entries[e], e
    printf "longest entry with its document load: %.2f ms (%s; target < 20 ms); again from its loaded document: %.2f ms\n", bigLoaded, bigLoadedText, bigCached
    printf "resident memory after %d entries: %.1f MB (target < 80 MB)\n", e, rss / 1024
    if (c > 0) {
      sort(cachedShow, c)
      printf "entry of a document kept decoded (load + layout, Back): median %.3f ms, max %.3f ms over %d entries (target < 0.3 ms)\n", cachedShow[int((c + 1) / 2)], cachedShow[c], c
    }
  }' "$work/timing.log"

# --- Enter -> painted, from outside -------------------------------------------
probe=$build/bench/frame_probe
if [ "$platform" = offscreen ] || [ ! -x "$probe" ]; then
  echo "enter to painted entry from outside: skipped (needs Xvfb and $probe)"
  exit 0
fi
: > "$work/config/veltrix.ini"
unset VELTRIX_SCRIPT
export VELTRIX_TIMING=$work/outside.log
"$reader" "$data" 2>/dev/null &
outside=$!
for _ in $(seq 200); do grep -q first-paint "$work/outside.log" 2>/dev/null && break; sleep 0.05; done
read -r page wordbox < <(sed -n 's/.* page=\([^ ]*\) wordbox=\([^ ]*\).*/\1 \2/p' "$work/outside.log")
IFS=, read -r wx wy _ _ <<< "$wordbox"
steps=(move:$((wx + 10)),$((wy + 5)) wait:200)
probe_words=(whale zebra lead kind house ocean)
for _ in 1 2 3 4; do
  for word in "${probe_words[@]}"; do steps+=(type:$word key:Return); done
done
"$probe" "$page" "${steps[@]}" > "$work/probe.txt" || true
kill "$outside" 2>/dev/null || true
wait "$outside" 2>/dev/null || true
awk '
  $1 == "key" && $3 != "none" {
    split($3, a, "="); first[++n] = a[2]; split($4, b, "="); settled[n] = b[2]
  }
  function sort(v, n,   i, j, t) { for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j > 0 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t } }
  END {
    if (n == 0) { print "enter to painted entry from outside: nothing changed on the screen"; exit }
    # The first round of words finds no document or entry kept decoded.
    for (i = 1; i <= n && i <= words; i++) fresh[i] = first[i]
    f = i - 1
    sort(first, n); sort(settled, n); sort(fresh, f)
    printf "enter to painted entry, from outside (XTEST key to changed pixels): median %.2f ms, max %.2f ms; settled median %.2f ms over %d look-ups\n", first[int((n + 1) / 2)], first[n], settled[int((n + 1) / 2)], n
    printf "  of which each word the first time (nothing kept decoded): median %.2f ms, max %.2f ms over %d look-ups\n", fresh[int((f + 1) / 2)], fresh[f], f
  }' words=${#probe_words[@]} "$work/probe.txt"
