#!/usr/bin/env bash
# test.sh [--sanitize|--tsan]: sets up, builds and runs every test (with ASan+UBSan when asked), or the
# engine tests of tests/engine-tests.txt with ThreadSanitizer.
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
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$top/tests/support/tsan.supp}"
if [ "${1:-}" = "--tsan" ]; then
  # Only the engine test programs are built in this tree: each runs with its filter.
  passed=0; failed=0
  while read -r program filter; do
    if "$top/build-tsan/tests/$program" --gtest_filter="$filter"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  done < <(grep -vE '^\s*(#|$)' "$top/tests/engine-tests.txt")
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi
cd "$dir"
ctest --output-on-failure -j"$(nproc)" --timeout 600
