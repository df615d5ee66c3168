#!/usr/bin/env bash
# Without a sound server or card the information sound is silent and says
# nothing on standard error (the sound library would print eight lines of
# its search for a card at every sound). Skipped where this machine has a
# sound card.
#   no_sound_device_test.sh SOUND_PROBE
set -uo pipefail
if ls /dev/snd/pcmC*p >/dev/null 2>&1; then
  echo "SKIP: this machine has a sound card"
  exit 77
fi
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
errors="$(env -u PULSE_SERVER XDG_RUNTIME_DIR="$runtime" "$1" 2>&1 >/dev/null)"
if [ -n "$errors" ]; then
  echo "FAIL: the sound printed on standard error:"
  echo "$errors"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
