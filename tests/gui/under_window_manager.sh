#!/usr/bin/env bash
# Runs a window test under a real window manager: its own Xvfb screen of
# 800x600 with openbox on it, the program on Qt's X11 platform, so that
# popups grab, the focus follows activation and key and mouse events come
# from the X server (sent with xdotool). Without Xvfb, openbox or xdotool
# it says why and exits 77, which ctest counts as skipped.
#   under_window_manager.sh PROGRAM [ARGS...]
set -uo pipefail

for tool in Xvfb openbox xdotool xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (tools/install-deps installs it)"
    exit 77
  fi
done

scratch="$(mktemp -d)"
xvfb=
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# Nothing of the user's: openbox and Qt keep their files in the scratch folder.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
export XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Xvfb picks a free display and writes its number: tests may run side by side.
Xvfb -displayfd 3 -screen 0 800x600x24 -dpi 96 -nolisten tcp 3>"$scratch/display" \
  >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.05
done
if [ ! -s "$scratch/display" ]; then
  echo "SKIP: Xvfb did not start: $(cat "$scratch/xvfb.log")"
  exit 77
fi
export DISPLAY=":$(cat "$scratch/display")"

openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
  echo "SKIP: openbox did not start: $(cat "$scratch/openbox.log")"
  exit 77
fi

export QT_QPA_PLATFORM=xcb
"$@"
