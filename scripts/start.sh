#!/usr/bin/env bash
# Sets everything up, builds, makes a demo card on first run, and starts the service in the
# foreground (Ctrl-C ends it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
"$root/scripts/setup.sh" "$build" -DQG_TESTS=OFF
"$root/tools/ostrelcard/demo_card.sh" "$build"
exec "$build/bin/quillgate" "$@"
