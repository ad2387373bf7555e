#!/usr/bin/env bash
# The test build's program killed at three random moments of a session: see
# bench/kill9.sh (ten rounds there). Usage: kill9.sh PATH/TO/orvika
here="$(cd "$(dirname "$0")" && pwd)"
export ORVIKA_BINARY="$(realpath "$1")"
export LSAN_OPTIONS="suppressions=$here/../lsan.supp" ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
exec bash "$here/../../bench/kill9.sh" "" 3
