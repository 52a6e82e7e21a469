#!/usr/bin/env bash
# build.sh [--sanitize|--tsan]: configures and builds into build/ (or build-asan/ with ASan+UBSan, or
# build-tsan/ with ThreadSanitizer: the engine tests only).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$top/build"; extra=(); targets=()
if [ "${1:-}" = "--sanitize" ]; then
  dir="$top/build-asan"; extra=(-DTONVERA_SANITIZE=ON)
elif [ "${1:-}" = "--tsan" ]; then
  dir="$top/build-tsan"; extra=(-DTONVERA_SANITIZE_THREAD=ON); targets=(--target $(grep -vE '^\s*(#|$)' "$top/tests/engine-tests.txt" | cut -d' ' -f1))
fi
# ccache, where installed, makes rebuilds after a branch switch cheap; the build does not need it.
if command -v ccache >/dev/null; then
  extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
fi
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVERA_WERROR=ON -DTONVERA_BUILD_TESTS=ON "${extra[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
