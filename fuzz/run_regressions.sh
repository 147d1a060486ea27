#!/usr/bin/env bash
# Runs every fuzz target once over its committed corpus and its regression
# inputs (no fuzzing), so that a fixed crash stays fixed. Fails on any crash,
# sanitizer report, broken contract, leak or input that takes over 25 s.
#   fuzz/run_regressions.sh [BUILD_DIR]     (default build/fuzz, already built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
targets=$(sed -n 's/^veltrix_fuzzer(\([a-z_]*\) .*/\1/p' fuzz/CMakeLists.txt)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

run_one() {
  local target=$1 build=$2 logs=$3
  local inputs=(fuzz/corpus/"$target")
  [[ -d fuzz/regressions/$target ]] && inputs+=(fuzz/regressions/"$target")
  # Inputs run whole, up to the target's own limit (libFuzzer would cut them).
  local max_len
  max_len=$(sed -n "s/^veltrix_fuzzer($target MAX_LEN \([0-9]*\) .*/\1/p" fuzz/CMakeLists.txt)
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
printf '%s\n' $targets | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$build" "$logs" \
  | tee "$logs/summary" || true
failed=$(grep -c ': FAILED$' "$logs/summary" || true)
passed=$(grep -c ', no finding$' "$logs/summary" || true)
echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 && $passed -eq $(printf '%s\n' $targets | wc -l) ]]
