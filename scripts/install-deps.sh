#!/usr/bin/env bash
# Installs what is missing for one use of the tree, from Debian's packages:
#   app      build and run the program (scripts/run.sh): the toolchain and the app's libraries only
#   package  the app, and what makes and checks the Debian package (scripts/package.sh)
#   test     the app and the package, and what the tests, benchmarks and fuzz targets need
#            (scripts/test.sh), with the page tests' browser driver from npm (pinned in
#            package-lock.json; the browser itself is Debian's chromium)
#   bench    the tests' set, and nginx with its brotli module for the slow-link benchmark
# Idempotent and quick when all is present: apt is asked only for what is missing, and npm only by
# the test profile and only when node_modules does not hold what the lock pins. So once installed,
# the app profile needs no network at all.
#
# usage: scripts/install-deps.sh [--dry-run] [app|package|test|bench]   (default: app)
# --dry-run prints what the profile checks and what it would install, and changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

dry_run=0
profile=app
for arg in "$@"; do
  case $arg in
    --dry-run) dry_run=1 ;;
    app | package | test | bench) profile=$arg ;;
    *)
      echo "usage: scripts/install-deps.sh [--dry-run] [app|package|test|bench]" >&2
      exit 2
      ;;
  esac
done

app_packages=(
  # toolchain; Python runs the build's generators
  cmake g++ ninja-build pkg-config python3
  # engine
  libicu-dev libcurl4-openssl-dev libssl-dev libgumbo-dev nlohmann-json3-dev ca-certificates
  # shell: window, web view, embedded assets, icons, update signatures
  libgtk-3-dev libwebkit2gtk-4.1-dev libgdk-pixbuf-2.0-dev libbrotli-dev brotli libsodium-dev
  librsvg2-bin
)
package_packages=(
  # the Debian package: build flags, shared-library dependencies, the lintian check
  dpkg-dev file lintian
)
bench_packages=(
  # the slow-link benchmark's stand-in for the site (bench/slow_link), compressing as it does
  nginx libnginx-mod-http-brotli-filter bc
)
test_packages=(
  # the checks of what the package installs: desktop entry, metadata, manual pages, completions
  desktop-file-utils appstream man-db bash zsh fish
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev openssl
  xvfb xauth webkit2gtk-driver chromium x11-utils minisign
  # fuzz targets: clang, and libFuzzer with clang's sanitizer run-times (only recommended by
  # clang's packages, so not installed with it here)
  clang libclang-rt-14-dev
  # the page tests' runner
  nodejs npm
)

packages=("${app_packages[@]}")
case $profile in
  package) packages+=("${package_packages[@]}") ;;
  test) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
  bench) packages+=("${package_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Node and npm from elsewhere (nvm, a tarball) serve as well as Debian's.
if [ "$profile" = test ] && command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  kept=()
  for p in "${missing[@]}"; do
    if [ "$p" != nodejs ] && [ "$p" != npm ]; then kept+=("$p"); fi
  done
  missing=("${kept[@]}")
fi

# Whether node_modules holds exactly what package-lock.json pins. npm's own record of what it
# installed (node_modules/.package-lock.json) leaves out the lock's root entry (""), so the two are
# compared entry by entry without it, and each package's own package.json must agree.
npm_modules_current() {
  [ -f node_modules/.package-lock.json ] || return 1
  node -e '
    const fs = require("fs");
    const entries = (file) => JSON.parse(fs.readFileSync(file, "utf8")).packages ?? {};
    const pinned = entries("package-lock.json");
    delete pinned[""];
    const installed = entries("node_modules/.package-lock.json");
    const key = (list) =>
      JSON.stringify(Object.keys(list).sort().map((path) => [path, list[path].version, list[path].integrity ?? null]));
    if (key(pinned) !== key(installed)) process.exit(1);
    for (const [path, entry] of Object.entries(pinned)) {
      const own = JSON.parse(fs.readFileSync(path + "/package.json", "utf8"));
      if (own.version !== entry.version) process.exit(1);
    }
  ' 2>/dev/null
}

npm_needed=0
if [ "$profile" = test ] && [ -f package-lock.json ]; then
  if ! command -v node >/dev/null 2>&1 || ! npm_modules_current; then npm_needed=1; fi
fi

if ((dry_run)); then
  echo "profile: $profile"
  echo "checks: ${packages[*]}"
  echo "would install: ${missing[*]:-nothing}"
  if ((npm_needed)); then echo "would run: npm ci"; else echo "npm: not run"; fi
  exit 0
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

if ((npm_needed)); then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
