#!/usr/bin/env bash
# Installs what is missing, builds, installs the reader with CabInstall into the device folder
# and starts the installed reader.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-options.sh
cmake -S . -B build "${normal_build_options[@]}" >/dev/null
# Only what is installed and started; the test command builds the tests and benchmarks.
cmake --build build -j "$(nproc)" --target LumenfeedInstallFolder
if [ ! -x build/bin/Lumenfeed ] || [ ! -x build/bin/CabInstall ]; then
  echo "The reader or its installer was not built; see the build output above." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display. Start the reader under a virtual one:" >&2
  echo "  xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
device="${LUMENFEED_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/lumenfeed}"
target="$device/app"
# The installer's first question (a warning for databases of old releases) is answered Yes;
# while a background download is marked as running it answers No and the copy installed
# before is started.
build/bin/CabInstall --answers yes install build/bin "$target" || true
exec "$target/Lumenfeed" "$@"
