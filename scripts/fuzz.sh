#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang in build-fuzz/ and runs each for the
# given number of seconds (default 60), as many at once as there are cores. Each target first
# replays its regression inputs (fuzz/regressions/<target>/, every reproducer found so far), then
# explores from those and the seeds made at build time (build-fuzz/corpora/<target>/) with a fixed
# seed (FUZZ_SEED, default 1), in a working corpus emptied at the start: the same commit explores
# the same inputs in the same order, so a finding is one that the commit reproduces. A finding (a
# crash, a sanitizer report, a leak, an input slower than 10 s, or a run that does not stop in
# time) fails the script; libFuzzer's reproducer is left in build-fuzz/findings/<target>/ and its
# log in build-fuzz/logs/<target>.log.
#
# usage: [FUZZ_SEED=N] scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELQOR_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for program in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$program" .cpp)")
  done
fi

run_one() {
  local target=$1 seconds=$2
  local findings=build-fuzz/findings/$target corpus=build-fuzz/corpus/$target
  local regressions=fuzz/regressions/$target log=build-fuzz/logs/$target.log
  rm -rf "$findings" "$corpus"
  mkdir -p "$findings" "$corpus" build-fuzz/logs
  local options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/")
  # Every input found so far first, each run once: a fault that came back fails at once, by name.
  local inputs=("$regressions"/*)
  if [[ -e ${inputs[0]} ]] &&
    ! timeout -k 10 120 "build-fuzz/fuzz/$target" "${options[@]}" "${inputs[@]}" >"$log" 2>&1; then
    echo "$target: REGRESSION (a kept input fails again); log in $log"
    grep -E '^Running: |ERROR|SUMMARY' "$log" | tail -4 | sed 's/^/    /' || true
    return 1
  fi
  # libFuzzer stops itself after max_total_time; the outer limit only catches a hung run.
  if timeout -k 10 $((seconds + 120)) "build-fuzz/fuzz/$target" -max_total_time="$seconds" \
    -seed="${FUZZ_SEED:-1}" -print_final_stats=1 "${options[@]}" \
    "$corpus" $([[ -d $regressions ]] && echo "$regressions") "build-fuzz/corpora/$target" \
    >>"$log" 2>&1; then
    echo "$target: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" || echo done), no finding"
  else
    echo "$target: FINDING (exit $?); reproducer in $findings/, log in $log"
    grep -v -E '^(INFO|#|MS:|base unit|0x|artifact_prefix|stat::)|^ +#|^\\' "$log" | head -8 |
      sed 's/^/    /' || true
    return 1
  fi
}
export -f run_one

echo "fuzzing ${targets[*]} for ${seconds} s each, ${jobs} at a time"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"
