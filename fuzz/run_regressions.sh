#!/usr/bin/env bash
# Runs every fuzz target once over its committed corpus and its regression
# inputs (no fuzzing), so that a fixed crash stays fixed. Fails on any crash,
# sanitizer report, broken contract, leak or input that takes over 25 s.
#   fuzz/run_regressions.sh [BUILD_DIR]     (default build/fuzz, already built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
# The targets and their largest inputs, as fuzz/CMakeLists.txt lists them.
list=$build/fuzz/targets.txt
[[ -s $list ]] || { echo "run_regressions.sh: no $list; configure $build first" >&2; exit 2; }
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

run_one() {
  local build=$1 logs=$2 target=$3 max_len=$4
  local inputs=(fuzz/corpus/"$target")
  [[ -d fuzz/regressions/$target ]] && inputs+=(fuzz/regressions/"$target")
  # Inputs run whole, up to the target's own limit (libFuzzer would cut them).
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$build/fuzz/fuzz_$target" -runs=0 -timeout=25 -rss_limit_mb=2048 \
      -max_len="$max_len" "${inputs[@]}" \
      >"$logs/$target.log" 2>&1; then
    echo "fuzz $target: $(find "${inputs[@]}" -type f | wc -l) inputs, no finding"
  else
    echo "fuzz $target: FAILED"
    cat "$logs/$target.log"
    return 1
  fi
}
export -f run_one
# One line of the list per run: its target and largest input follow the two directories.
xargs -P "$(nproc)" -L1 bash -c 'run_one "$@"' _ "$build" "$logs" <"$list" \
  | tee "$logs/summary" || true
failed=$(grep -c ': FAILED$' "$logs/summary" || true)
passed=$(grep -c ', no finding$' "$logs/summary" || true)
echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 && $passed -eq $(wc -l <"$list") ]]
