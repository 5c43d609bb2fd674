#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every
# test, then runs the tests once more under AddressSanitizer and UBSan.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${OVANT_JOBS:-$(nproc)}"  # OVANT_JOBS limits the build on a shared machine
bash "$top/scripts/install-deps.sh"

run_suite() {
  local dir="$1"; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run_suite "$top/build/ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVANT_WERROR=ON
if [ "${OVANT_SKIP_SANITIZE:-0}" != 1 ]; then
  run_suite "$top/build/asan" -DCMAKE_BUILD_TYPE=Debug -DOVANT_WERROR=ON -DOVANT_SANITIZE=ON -DOVANT_BENCHMARKS=OFF
fi
