#!/usr/bin/env bash
# Installs what is missing, builds, and starts the reader from build/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ ! -x build/bin/Lumenfeed ]; then
  echo "build/bin/Lumenfeed was not built; see the build output above." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display. Start the reader under a virtual one:" >&2
  echo "  xvfb-run -a build/bin/Lumenfeed" >&2
  exit 1
fi
exec build/bin/Lumenfeed "$@"
