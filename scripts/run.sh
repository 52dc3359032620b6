#!/usr/bin/env bash
# One command for a new machine: installs what is missing, builds, and runs the demo on its data
# folder, from any folder. Options are passed on to the demo (see build/bin/zorvak --help).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "$root/build/bin/zorvak" --data "$root/build/data" "$@"
