#!/usr/bin/env bash
# Installs what the build, the program and the tests need from Debian's packages (and the page
# tests' browser driver from npm, pinned in package-lock.json). Idempotent and quick when all is
# present: apt is only asked for what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # toolchain
  cmake g++ ninja-build pkg-config
  # engine
  libicu-dev libcurl4-openssl-dev libssl-dev libgumbo-dev nlohmann-json3-dev ca-certificates
  # shell
  libgtk-3-dev libwebkit2gtk-4.1-dev libgdk-pixbuf-2.0-dev libbrotli-dev brotli libsodium-dev
  librsvg2-bin
  # the Debian package and the checks of what it installs
  dpkg-dev file lintian desktop-file-utils appstream man-db bash zsh fish
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev openssl
  python3 xvfb xauth webkit2gtk-driver chromium x11-utils minisign
  # the slow-link benchmark's stand-in for the site (bench/slow_link), compressing as it does
  nginx libnginx-mod-http-brotli-filter bc
  # fuzz targets: clang, and libFuzzer with clang's sanitizer run-times (only recommended by
  # clang's packages, so not installed with it here)
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The page tests' browser driver; the browser itself is Debian's chromium.
if [ -f package-lock.json ]; then
  if [ ! -f node_modules/.package-lock.json ] || ! cmp -s <(sed -n '/"packages"/,$p' package-lock.json) <(sed -n '/"packages"/,$p' node_modules/.package-lock.json) 2>/dev/null; then
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
  fi
fi
