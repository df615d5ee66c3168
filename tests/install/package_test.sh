#!/usr/bin/env bash
# The Debian package: CPack writes marlgate_<version>_<arch>.deb with the
# libraries' packages worked out from the programs, lintian finds no error.
#   package_test.sh BUILD VERSION
set -euo pipefail
build=$1 version=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "package test: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
deb=$scratch/marlgate_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$scratch")"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6 libstdc++6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package has another version"
contents=$(dpkg-deb -c "$deb")
grep -q ' \./usr/bin/marlgate$' <<<"$contents" || fail "the package holds no /usr/bin/marlgate"
# Where the user manager of systemd finds it, not enabled by the package.
grep -q ' \./usr/lib/systemd/user/marlgate-watch@\.service$' <<<"$contents" ||
  fail "the package holds no /usr/lib/systemd/user/marlgate-watch@.service"

lintian --fail-on error --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$scratch/lintian.log")"
grep -v '^W: lintian: running with root privileges' "$scratch/lintian.log" || true
echo "package test: passed"
