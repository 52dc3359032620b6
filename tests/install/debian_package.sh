#!/usr/bin/env bash
# Builds the Debian package from the build tree into a temporary folder and checks what it
# holds and what it depends on (Debian's package names, the runtime's shared libraries).
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "debian_package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/log" 2>&1) || fail "cpack failed: $(cat "$work/log")"
deb=("$work"/zorvak_*.deb)
[ -f "${deb[0]}" ] || fail "no zorvak_*.deb made: $(ls "$work")"
contents="$(dpkg-deb -c "${deb[0]}")"
for f in ./usr/bin/zorvak ./usr/bin/zorvak-inspect ./usr/share/zorvak/zorvak.dat \
         ./usr/share/applications/zorvak.desktop ./usr/share/icons/hicolor/256x256/apps/zorvak.png \
         ./usr/share/man/man6/zorvak.6.gz; do
  grep -q " $f\$" <<<"$contents" || fail "$f is not in the package"
done
depends="$(dpkg-deb -f "${deb[0]}" Depends)"
for p in libsdl2-2.0-0 libopenmpt0 libpng16-16 libepoxy0 libegl-mesa0 libgl1-mesa-dri; do
  grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done
