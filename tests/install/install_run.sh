#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and runs the installed demo, headless, from a
# folder that holds no data: it must find its data in <prefix>/share/zorvak.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "install_run: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/zorvak bin/zorvak-inspect share/zorvak/zorvak.dat share/zorvak/Kesdemo.xm \
         share/zorvak/kk4.msh share/zorvak/pefectos.txt share/applications/zorvak.desktop \
         share/icons/hicolor/256x256/apps/zorvak.png share/man/man6/zorvak.6.gz \
         share/bash-completion/completions/zorvak; do
  [ -f "$work/prefix/$f" ] || fail "$f was not installed"
done
gzip -dc "$work/prefix/share/man/man6/zorvak.6.gz" | grep -q '^\.TH ZORVAK 6' || fail "man page"
grep -qx 'Exec=zorvak' "$work/prefix/share/applications/zorvak.desktop" || fail "desktop entry"
# The completion offers the options (and only what begins with what is typed).
words="$(bash -c 'source "$1"; COMP_WORDS=(zorvak --he); COMP_CWORD=1; _zorvak; echo "${COMPREPLY[*]}"' \
         _ "$work/prefix/share/bash-completion/completions/zorvak")"
[ "$words" = "--headless --help" ] || fail "completion of --he gives: $words"
[ "$(head -c 8 "$work/prefix/share/icons/hicolor/256x256/apps/zorvak.png" | od -An -tx1 | tr -d ' ')" \
  = 89504e470d0a1a0a ] || fail "the icon is no PNG"

mkdir "$work/elsewhere"
cd "$work/elsewhere"
"$work/prefix/bin/zorvak" --headless --seconds 0.5 --stats stats.csv 2>"$work/err" ||
  fail "the installed demo failed: $(cat "$work/err")"
grep -q '^effect,' stats.csv || fail "no statistics written where it was started"
"$work/prefix/bin/zorvak-inspect" list "$work/prefix/share/zorvak/zorvak.dat" | grep -q 'zorvak3d.tga' ||
  fail "the installed inspector cannot list the installed archive"
