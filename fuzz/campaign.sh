#!/usr/bin/env bash
# A fuzzing campaign: builds the fuzz configuration, then runs every target
# (or the ones named) for SECONDS each, all at once, one process per target,
# pinned to at most CORES cores. Work corpora start from fuzz/corpus and live
# under build/fuzz/campaign; every crash, leak, timeout or broken contract is
# copied to fuzz/regressions/<target>/ named after what the sanitizer saw.
#   fuzz/campaign.sh [-t SECONDS] [-c CORES] [-m] [TARGET ...]
#     -t  seconds per target (default 180)
#     -c  cores to use (default: all but three, at least one)
#     -m  afterwards merge the grown corpora back into fuzz/corpus (-merge=1)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=180
cores=$(( $(nproc) > 3 ? $(nproc) - 3 : 1 ))
merge=0
while getopts "t:c:m" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    c) cores=$OPTARG ;;
    m) merge=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELTRIX_FUZZ=ON -DVELTRIX_BUILD_UI=OFF -DVELTRIX_BUILD_TESTS=OFF -DVELTRIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzzers >/dev/null

# From here on a failing fuzzer or an empty grep is data, not an error.
set +e
# The targets and their largest inputs, as fuzz/CMakeLists.txt lists them.
declare -A max_lens
all=()
while read -r name max_len; do
  max_lens[$name]=$max_len
  all+=("$name")
done <"$build/fuzz/targets.txt"
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=("${all[@]}")
work=$build/campaign
mkdir -p "$work"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "fuzzing ${#targets[@]} targets for ${seconds}s each on $cores cores"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp -n fuzz/corpus/"$t"/* "$work/$t/corpus/" 2>/dev/null || true
  # Each target restarts after a finding so the rest of its time is used.
  (
    end=$(( $(date +%s) + seconds ))
    while (( $(date +%s) < end )); do
      left=$(( end - $(date +%s) ))
      taskset -c 0-$((cores - 1)) "$build/fuzz/fuzz_$t" -max_total_time="$left" -timeout=10 \
        -max_len="${max_lens[$t]:-4096}" \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
        "$work/$t/corpus" >>"$work/$t/log" 2>&1 || true
    done
  ) &
  pids+=($!)
done
wait "${pids[@]}"

# Keep every finding as a regression input named after its report.
for t in "${targets[@]}"; do
  for a in "$work/$t"/artifacts/*; do
    [[ -f $a ]] || continue
    mkdir -p fuzz/regressions/"$t"
    hash=$(sha1sum "$a" | cut -c1-10)
    # The first report line after the input ran: e.g. "heap-buffer-overflow ... in Decode".
    kind=$(ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/fuzz_$t" "$a" 2>&1 |
      sed -n 's/^SUMMARY: [A-Za-z]*: \([a-z-]*\).* in \([A-Za-z_:0-9]*\).*/\1-\2/p;s/.*contract broken.*/contract/p;s/^SUMMARY: libFuzzer: \([a-z-]*\).*/\1/p' |
      head -1 | tr ':' '_' | cut -c1-60)
    cp "$a" fuzz/regressions/"$t"/"${kind:-finding}-$hash"
    echo "finding in $t: fuzz/regressions/$t/${kind:-finding}-$hash"
  done
done

printf '%-12s %10s %8s %8s %8s %10s\n' target exec/s cov ft corpus findings
for t in "${targets[@]}"; do
  log=$work/$t/log
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  execs=$(grep -o 'exec/s: [0-9]*' <<<"$last" | tail -1 | cut -d' ' -f2)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | cut -d' ' -f2)
  corp=$(grep -o 'corp: [0-9]*/[0-9a-zA-Z]*' <<<"$last" | cut -d' ' -f2)
  found=$(find "$work/$t/artifacts" -type f | wc -l)
  printf '%-12s %10s %8s %8s %8s %10s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$found"
done

if [[ $merge -eq 1 ]]; then
  for t in "${targets[@]}"; do
    rm -rf "$work/$t/merged" && mkdir -p "$work/$t/merged"
    "$build/fuzz/fuzz_$t" -merge=1 -timeout=10 \
      -max_len="${max_lens[$t]:-4096}" "$work/$t/merged" fuzz/corpus/"$t" "$work/$t/corpus" \
      >"$work/$t/merge.log" 2>&1
    rm -rf fuzz/corpus/"$t" && mkdir -p fuzz/corpus/"$t"
    for f in "$work/$t/merged"/*; do
      [[ -f $f ]] && cp "$f" fuzz/corpus/"$t"/
    done
    echo "merged $t: $(ls fuzz/corpus/"$t" | wc -l) files, $(du -sh fuzz/corpus/"$t" | cut -f1)"
  done
fi
