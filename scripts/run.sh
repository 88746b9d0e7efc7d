#!/usr/bin/env bash
# Installs what is missing, builds, and starts Curvalon on the bundled example analysis.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
EXAMPLE=${1:-}
if [ -z "$EXAMPLE" ] && [ -f examples/logistic/growth.crft ]; then
  EXAMPLE=examples/logistic/growth.crft
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under xvfb-run (set DISPLAY to see the window)." >&2
  exec xvfb-run -a "${BUILD_DIR:-build}/gui/curvalon" ${EXAMPLE:+"$EXAMPLE"}
fi
exec "${BUILD_DIR:-build}/gui/curvalon" ${EXAMPLE:+"$EXAMPLE"}
