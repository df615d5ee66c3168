#!/usr/bin/env bash
# `make run` takes the demo only when nothing of the user's is found: a
# Firefox profile without any Wine prefix is the user's own and no demo is
# mixed in; an empty home gets the demo.
#   run_marlgate_test.sh SOURCE_ROOT BUILD FIXTURES
set -euo pipefail
root="$1" build="$2" fixtures="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

firefox="$scratch/with-firefox"
profile="$firefox/.mozilla/firefox/y58383n7.default-esr"
mkdir -p "$profile" "$scratch/empty"
cp "$fixtures/browsers/firefox/layouts/esr-first-run/"*.ini "$firefox/.mozilla/firefox/"
cp "$fixtures/browsers/firefox/quit/places.sqlite" "$profile/"

failed=0
check() {  # name, home, whether the demo is expected
  local out
  # No display: the script says where it would go and stops before the window.
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u WINEPREFIX HOME="$2" XDG_CONFIG_HOME="$2/.config" \
    XDG_DATA_HOME="$2/.local/share" "$root/tools/run-marlgate" "$build" 2>&1 || true)"
  if [ "$3" = demo ] && ! grep -q "using the demo" <<<"$out"; then
    echo "FAIL: $1: the demo was not used: $out"; failed=1
  elif [ "$3" = own ] && grep -q "using the demo" <<<"$out"; then
    echo "FAIL: $1: the demo was mixed in: $out"; failed=1
  else
    echo "PASS: $1"
  fi
}
check "a Firefox profile and no Wine prefix" "$firefox" own
check "nothing at all" "$scratch/empty" demo
[ "$failed" = 0 ] && echo "2 passed, 0 failed"
exit "$failed"
