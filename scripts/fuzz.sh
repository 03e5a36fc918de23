#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang in build-fuzz/ and runs each for the
# given number of seconds (default 60), as many at once as there are cores. Each run starts from
# the seeds made at build time (build-fuzz/corpora/<target>/) and the corpus kept from earlier runs
# (build-fuzz/corpus/<target>/). A finding (a crash, a sanitizer report, a leak, an input slower
# than 10 s, or a run that does not stop in time) fails the script; libFuzzer's reproducer is left
# in build-fuzz/findings/<target>/ and its log in build-fuzz/logs/<target>.log.
#
# usage: scripts/fuzz.sh [SECONDS] [TARGET...]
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
  local log=build-fuzz/logs/$target.log
  rm -rf "$findings"
  mkdir -p "$findings" "$corpus" build-fuzz/logs
  # libFuzzer stops itself after max_total_time; the outer limit only catches a hung run.
  if timeout -k 10 $((seconds + 120)) "build-fuzz/fuzz/$target" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "build-fuzz/corpora/$target" >"$log" 2>&1; then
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
