#!/usr/bin/env bash
# Installs what is missing, builds Release into build-release/ with Debian's hardening flags and
# makes the Debian package there (build-release/velqor_<version>_<arch>.deb), then checks it with
# lintian: an error fails the command, warnings are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh package

# The compiler and linker flags Debian builds its own packages with (stack protector, fortified
# functions, read-only relocations, immediate binding), less the debug information, which the
# package strips anyway.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1" | sed -E 's/(^| )-g( |$)/\1/'; }
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQOR_BUILD_TESTS=OFF \
  -DVELQOR_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
cmake --build build-release
rm -f build-release/velqor_*.deb
(cd build-release && cpack -G DEB)
deb=$(ls build-release/velqor_*.deb)
lintian --fail-on error "$deb"
echo "Package: $deb"
echo "Install it with: sudo apt install ./$deb"
