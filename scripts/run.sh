#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVANT_TESTS=OFF -DOVANT_BENCHMARKS=OFF
cmake --build "$top/build/release" --target Ovantcenter
exec "$top/build/release/shell/Ovantcenter" "$@"
