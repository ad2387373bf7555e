# The release build that the benchmarks measure, with the benchmark programs.
# `source bench/build.bash [build dir]` sets $build (build-bench unless
# given) and $repo_dir; `release_build TARGET...` configures the build and
# brings the targets up to date.
set -euo pipefail
repo_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$repo_dir/build-bench}")"

release_build() {
  cmake -S "$repo_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIKA_SANITIZE=OFF -DORVIKA_BENCH=ON \
    -DORVIKA_TESTS=OFF >/dev/null
  cmake --build "$build" --target "$@" -j2 >/dev/null
}
