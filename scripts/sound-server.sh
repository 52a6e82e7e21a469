#!/usr/bin/env bash
# Makes sure a PulseAudio server with a null sink is running, so sound output really plays in tests.
# In CI (CI=true) a server that cannot be started fails the run, since the sound tests must not skip
# there; elsewhere it is a warning and the sound tests skip.
set -uo pipefail
if pactl info >/dev/null 2>&1; then exit 0; fi
pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit --log-target=stderr -n \
  --load="module-native-protocol-unix" --load="module-null-sink sink_name=tonvera_null" \
  --load="module-always-sink" 2>/dev/null || true
for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink tonvera_null >/dev/null 2>&1 || true
if ! pactl info >/dev/null 2>&1; then
  if [ "${CI:-}" = "true" ]; then
    echo "error: no PulseAudio server could be started; the sound tests cannot run" >&2
    exit 1
  fi
  echo "warning: no PulseAudio server could be started; sound tests will be skipped" >&2
fi
exit 0
