#!/usr/bin/env bash
# The test build's program (under the sanitizers) loses its camera mid-session:
# see bench/lost_camera.sh. Usage: lost_camera.sh PATH/TO/orvika
here="$(cd "$(dirname "$0")" && pwd)"
export ORVIKA_BINARY="$(realpath "$1")"
export LSAN_OPTIONS="suppressions=$here/../lsan.supp" ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
exec bash "$here/../../bench/lost_camera.sh"
