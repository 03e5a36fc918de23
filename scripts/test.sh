#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the unit and integration tests
# (with the real program under Xvfb), the engine again under AddressSanitizer and
# UndefinedBehaviorSanitizer, velqor-cli's batch under ThreadSanitizer, every fuzz target for 60 seconds, and the page tests in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test

jobs=$(nproc)
status=0

echo "== build and test (test build, warnings are errors)"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQOR_WERROR=ON -DVELQOR_TEST_BUILD=ON
cmake --build build-test -j "$jobs"
(cd build-test && ctest --output-on-failure -j "$jobs") || status=1

echo "== engine under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELQOR_WERROR=ON -DVELQOR_SANITIZE=ON \
  -DVELQOR_ENGINE_ONLY=ON -DVELQOR_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs") || status=1

echo "== velqor-cli --jobs 8 under ThreadSanitizer"
# Only the batch test: the workers' fetches with their shared DNS answers and TLS sessions.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQOR_WERROR=ON -DVELQOR_TSAN=ON \
  -DVELQOR_ENGINE_ONLY=ON -DVELQOR_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target cli_jobs_test
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/cli/tsan.supp" ./build-tsan/tests/cli/cli_jobs_test || status=1

echo "== fuzz targets (clang, libFuzzer): 60 s each"
# Hard limit on the stage, whatever the number of targets or cores: the CI run must stay in budget.
timeout -k 30 900 bash scripts/fuzz.sh 60 || status=1

if [ -f package.json ]; then
  echo "== page tests (Chromium)"
  npm test || status=1
fi

exit "$status"
