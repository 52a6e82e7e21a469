#!/usr/bin/env bash
# test.sh [--sanitize]: sets up, builds and runs every test (with ASan+UBSan when asked).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$@"
dir="$top/build"; [ "${1:-}" = "--sanitize" ] && dir="$top/build-asan"
"$top/scripts/sound-server.sh"
# Tests run with a HOME of their own; they find the sound server by its address.
PULSE_SERVER="$(pactl info 2>/dev/null | sed -n 's/^Server String: //p' || true)"
[ -n "$PULSE_SERVER" ] && export PULSE_SERVER
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="suppressions=$top/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$dir"
ctest --output-on-failure -j"$(nproc)" --timeout 600
