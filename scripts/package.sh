#!/usr/bin/env bash
# Builds the release build and makes the Debian package from it:
#   bash scripts/package.sh [--no-setup] [--build-only] [build dir]     (default build dir: build-release)
# Prints the package's path on its last line (--build-only: builds, makes no
# package). Two at once on one build dir take turns (a lock beside it). Install it with
#   sudo apt-get install ./orvika_<version>_<arch>.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
setup=1
package=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-setup) setup=0 ;;
    --build-only) package=0 ;;
    *) break ;;
  esac
  shift
done
build="$(realpath -m "${1:-$here/build-release}")"
[ "$setup" = 1 ] && bash "$here/scripts/setup.sh"
# The compiler and linker flags Debian builds its packages with, hardened as
# far as dpkg-buildflags goes (stack protector, fortified functions, read-only
# relocations bound at start). Run from the source tree, so that its path is
# mapped to "." in what the compiler records.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(cd "$here" && dpkg-buildflags --get CPPFLAGS) $(cd "$here" && dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
mkdir -p "$(dirname "$build")"
exec 9>"$build.lock"
flock 9
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIKA_TESTS=OFF -DORVIKA_BENCH=OFF \
  -DORVIKA_SANITIZE=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j"$(nproc)"
[ "$package" = 1 ] || exit 0
rm -f "$build"/orvika_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/orvika_*.deb
