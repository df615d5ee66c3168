#!/usr/bin/env bash
# The installed tree as a desktop gets it, and the installed program running:
#   install_test.sh BUILD VERSION APP_ID EXAMPLES
# Installs into a scratch DESTDIR and into a user prefix (no root needed),
# checks every file, validates the desktop entry and the metadata, then starts
# the installed window offscreen with a fresh home: its first save goes to
# ~/.config/marlgate/Marlgate.INI, and a copied program with a writable
# Marlgate.INI beside it uses that one. A SIGTERM asks the window to save and
# close, as a session end does.
set -euo pipefail
build=$1 version=$2 app=$3 examples=$4

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}

# --- the tree a distribution installs (DESTDIR, prefix /usr)
DESTDIR=$scratch/root cmake --install "$build" --prefix /usr >/dev/null
usr=$scratch/root/usr
expected=(bin/marlgate share/marlgate/Marlgate.HTML share/applications/$app.desktop
  share/metainfo/$app.metainfo.xml share/icons/hicolor/scalable/apps/$app.svg
  share/man/man1/marlgate.1.gz share/doc/marlgate/copyright share/doc/marlgate/changelog.gz)
cli=false
if [ -x "$build/gui/marlgate-cli" ]; then
  cli=true
  expected+=(bin/marlgate-cli share/man/man1/marlgate-cli.1.gz lib/systemd/user/marlgate-watch@.service)
fi
for file in "${expected[@]}"; do
  [ -f "$usr/$file" ] || fail "$file is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$app.png
  file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png is no $size-pixel PNG"
done

desktop-file-validate "$usr/share/applications/$app.desktop" || fail "the desktop entry is not valid"
appstreamcli validate --no-net "$usr/share/metainfo/$app.metainfo.xml" >/dev/null ||
  fail "the metadata is not valid: $(appstreamcli validate --no-net "$usr/share/metainfo/$app.metainfo.xml")"

# One version everywhere: the metadata, both programs, the settings file.
shown=$("$usr/bin/marlgate" --version)
[ "$shown" = "marlgate $version" ] || fail "marlgate --version says '$shown'"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/$app.metainfo.xml" ||
  fail "the metadata does not name version $version"
if $cli; then
  shown=$("$usr/bin/marlgate-cli" --version)
  [ "$shown" = "marlgate-cli $version" ] || fail "marlgate-cli --version says '$shown'"
  # The watch unit starts the installed program, and systemd finds no fault
  # in it (an instance of the template, as "enable" makes one).
  unit=$usr/lib/systemd/user/marlgate-watch@.service
  grep -q "^ExecStart=/usr/bin/marlgate-cli watch --arguments %E/marlgate/watch/%i.args$" "$unit" ||
    fail "the watch unit does not start /usr/bin/marlgate-cli: $(grep ExecStart "$unit")"
  if command -v systemd-analyze >/dev/null; then
    units=$scratch/units
    mkdir -p "$units" "$scratch/run"
    chmod 700 "$scratch/run"
    sed "s@/usr/bin/marlgate-cli@$usr/bin/marlgate-cli@" "$unit" >"$units/marlgate-watch@.service"
    verified=$(cd "$units" && XDG_RUNTIME_DIR=$scratch/run XDG_CONFIG_HOME=$scratch/config systemd-analyze --user verify \
      --man=no "$units/marlgate-watch@links.service" 2>&1) ||
      fail "systemd-analyze verify: $verified"
    [ -z "$verified" ] || fail "systemd-analyze verify: $verified"
  fi
fi

# --- a prefix of the user's own
home=$scratch/home
mkdir -p "$home"
cmake --install "$build" --prefix "$home/.local" >/dev/null
[ -x "$home/.local/bin/marlgate" ] && [ -f "$home/.local/share/marlgate/Marlgate.HTML" ] ||
  fail "the install into ~/.local is incomplete"

# --- the installed window running
runtime=$scratch/runtime
mkdir -m 700 "$runtime"

# Starts a program, waits for its lock (it listens for SIGTERM from before
# it takes the lock), asks it to stop and wants a clean end.
# A fresh environment but for the sanitizers' settings of a sanitizer build.
run_window() {
  env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen WINEPREFIX="$examples/wineprefix" \
    ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    "$1" >"$scratch/window.log" 2>&1 &
  local pid=$! tries=0
  until [ -e "$runtime/marlgate.lock" ]; do
    kill -0 "$pid" 2>/dev/null || fail "$1 ended at its start: $(cat "$scratch/window.log")"
    tries=$((tries + 1))
    [ $tries -lt 600 ] || fail "$1 did not start"
    sleep 0.1
  done
  kill -TERM "$pid"
  wait "$pid" || fail "$1 did not end cleanly after SIGTERM ($?): $(cat "$scratch/window.log")"
  [ ! -e "$runtime/marlgate.lock" ] || fail "$1 left its lock behind"
}

# Installed, it keeps its settings in ~/.config even where it could write
# its bin folder (root and /usr/bin, a prefix of the user's own).
own=$home/.config/marlgate/Marlgate.INI
run_window "$usr/bin/marlgate"
[ -f "$own" ] || fail "the first save did not go to ~/.config/marlgate/Marlgate.INI"
head -1 "$own" | grep -q "^;Marlgate Version $version" || fail "the saved file names another version"
[ "$(stat -c %a "$home/.config/marlgate")" = 700 ] || fail "~/.config/marlgate is not private"
[ ! -e "$usr/bin/Marlgate.INI" ] || fail "a settings file appeared in the bin folder"
# With the bin folder read-only, as for a user, the next start reads it back
# and saves there again.
chmod a-w "$usr/bin"
printf '\r\n[Kept]\r\nItem=$title$\r\n' >>"$own"
run_window "$usr/bin/marlgate"
grep -q '^\[Kept\]' "$own" || fail "the user's settings file was not read back"

# A portable copy with its own settings file keeps everything beside itself.
portable=$scratch/portable
mkdir "$portable"
cp "$usr/bin/marlgate" "$portable/"
printf 'Top=300\r\nLeft=450\r\n\r\n[Mine]\r\nItem=$title$\r\n' >"$portable/Marlgate.INI"
rm -r "$home/.config/marlgate"
run_window "$portable/marlgate"
head -1 "$portable/Marlgate.INI" | grep -q "^;Marlgate Version $version" ||
  fail "the settings file beside the copied program was not written"
grep -q '^\[Mine\]' "$portable/Marlgate.INI" || fail "the copied program lost the definition"
[ ! -e "$home/.config/marlgate" ] || fail "the copied program wrote to ~/.config"
echo "install test: passed"
