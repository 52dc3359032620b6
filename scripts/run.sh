#!/usr/bin/env bash
# One command for a new machine: installs what is missing, builds, and runs the demo from its data
# folder. Options are passed on to the demo (see build/bin/zorvak --help).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$root/build/data"
exec "$root/build/bin/zorvak" "$@"
