#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build and one
# with AddressSanitizer and UndefinedBehaviorSanitizer. Each step's time is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-options.sh
jobs=$(nproc)
# Many tests spend their time waiting for a server, a child process or a window, so more of
# them run at once than there are cores.
test_jobs=$((jobs * 2))
run_suite() {
  local dir=$1; shift
  local start=$SECONDS
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  local built=$SECONDS
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$test_jobs")
  echo "$dir: built in $((built - start)) s, tested in $((SECONDS - built)) s"
}
# The normal build also compiles the benchmarks (they are run by hand, not here).
run_suite build "${normal_build_options[@]}"
run_suite build-asan "${sanitizer_build_options[@]}"
echo "all: $SECONDS s on $jobs cores"
