#!/usr/bin/env bash
# Builds the demo for the browser into build-web/page: index.html, the program with threads
# (zorvak.js, zorvak.wasm, zorvak.worker.js) and without (zorvak-nothreads.js, .wasm; built in
# build-web-nothreads), the music player and the data the content builder makes. The page runs
# the build with threads where it is cross-origin isolated, the other one elsewhere.
#   scripts/web.sh                          install what is missing, build
#   scripts/web.sh --serve                  build, then serve it on 127.0.0.1 (PORT, default 8027)
#                                           with the headers the program's threads need, and say
#                                           the address
#   scripts/web.sh --serve --no-isolation   the same without those headers, as a plain static host
#                                           serves it: the page runs the build without threads
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
serve=0
isolation=()
for arg in "$@"; do
  case "$arg" in
    --serve) serve=1 ;;
    --no-isolation) isolation=(--no-isolation) ;;
    *) echo "web.sh: unknown option $arg (use --serve, --no-isolation)" >&2; exit 2 ;;
  esac
done

"$root/scripts/setup.sh" --web
# Debian's emscripten looks for its JavaScript tools in Debian's own node folder, which a node
# from elsewhere does not search.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

# The content builder is a native program: the native tree builds it and the data.
if [ ! -x build/bin/zorvak-content ] || [ ! -f build/data/zorvak.dat ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build --target zorvak-content content >/dev/null

# The music player and the test driver, as the lock file names them.
if [ ! -f web/node_modules/.package-lock.json ] ||
   [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
fi

emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZORVAK_CONTENT_TOOL="$root/build/bin/zorvak-content" \
  -DZORVAK_CONTENT_DATA="$root/build/data" >/dev/null
cmake --build build-web --target zorvak content -j "${WEB_JOBS:-6}"
# The build without threads: its own tree (no shared memory in any of its code), its program put
# into the same page.
emcmake cmake -S . -B build-web-nothreads -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZORVAK_WEB_THREADS=OFF -DZORVAK_PAGE_DIR="$root/build-web/page" \
  -DZORVAK_CONTENT_TOOL="$root/build/bin/zorvak-content" \
  -DZORVAK_CONTENT_DATA="$root/build/data" >/dev/null
cmake --build build-web-nothreads --target zorvak -j "${WEB_JOBS:-6}"
echo "web.sh: the page is in build-web/page"

if [ "$serve" -eq 1 ]; then
  exec node "$root/web/serve.mjs" "$root/build-web/page" "${PORT:-8027}" "${isolation[@]}"
fi
