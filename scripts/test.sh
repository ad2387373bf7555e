#!/usr/bin/env bash
# Sets up, builds (under AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIKA_SANITIZE=ON -DORVIKA_BENCH=OFF
cmake --build build-test -j"$(nproc)"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
ctest --test-dir build-test --output-on-failure -j1
