#!/usr/bin/env bash
# Sets up, builds and starts Tonvera. Arguments are passed to the program.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MSG
Tonvera is built ($top/build/src/tonvera), but there is no display to show its window on
(neither DISPLAY nor WAYLAND_DISPLAY is set). Start it from a desktop session, or:
  - render its windows to PNG files:  $top/build/src/tonvera --screenshot out/
  - use the command-line converter:    $top/build/src/tonvera-cli --help
MSG
  exit 1
fi
exec "$top/build/src/tonvera" "$@"
