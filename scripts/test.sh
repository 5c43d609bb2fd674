#!/usr/bin/env bash
# Checks the layers' include direction, installs what is missing, builds everything with
# warnings as errors and runs every test under AddressSanitizer and UBSan, then fuzzes
# the readers of outside input.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${OVANT_JOBS:-$(nproc)}"  # OVANT_JOBS limits the build on a shared machine
# The layer check finds a wrong-way include in a second, so it runs before anything is
# installed or built; only a bare machine without Python installs first.
command -v python3 >/dev/null 2>&1 || bash "$top/scripts/install-deps.sh"
python3 "$top/scripts/check-layers.py" "$top"
bash "$top/scripts/install-deps.sh"

run_suite() {
  local dir="$1"; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
  run_binaries_whole "$dir"
}

# CTest starts a process per test; each test binary also runs whole, once, so that a test
# that only fails after others ran in the same process (one application object for all,
# state left behind) is caught too. A failing binary's output is shown.
run_binaries_whole() {
  local dir="$1"
  find "$dir/tests" -type f -name '*_tests' -perm -u+x -print0 | sort -z |
    xargs -0 -r -n 1 -P "$jobs" bash -c '
      log="$(mktemp)"
      cd "$(dirname "$1")"
      if QT_QPA_PLATFORM=offscreen timeout 1200 "$1" >"$log" 2>&1; then
        echo "whole run: $(basename "$1"): $(grep -E "^\[  PASSED  \]" "$log")"
        rm -f "$log"
      else
        echo "whole run: $(basename "$1") FAILED"
        cat "$log"
        rm -f "$log"
        exit 1
      fi' run_binaries_whole
}

# One full build: every test under AddressSanitizer and UBSan with warnings as errors
# (line tables only, which is all a sanitizer report needs), the benchmarks built too.
# OVANT_RELEASE_TOO=1 adds a run of the suite in an optimised build, built without the
# precompiled headers, so that it also shows every unit including what it uses.
run_suite "$top/build/asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DOVANT_WERROR=ON -DOVANT_SANITIZE=ON
if [ "${OVANT_RELEASE_TOO:-0}" = 1 ]; then
  run_suite "$top/build/ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVANT_WERROR=ON -DOVANT_PCH=OFF
fi

# Fuzz the readers of outside input for a bounded time (clang only). Every fuzz_* or
# Fuzz* program of the tree starts from a fresh corpus holding the small valid inputs of
# tests/fuzz/<program>/corpus, with that folder's dictionary when it has one; the
# OVANT_FUZZ_SECONDS (40 by default) are shared out among the programs. An input that
# fails is kept in build/fuzz/artifacts.
if command -v clang++ >/dev/null 2>&1 && [ "${OVANT_SKIP_FUZZ:-0}" != 1 ]; then
  fuzz_dir="$top/build/fuzz"
  cmake -S "$top" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DOVANT_FUZZ=ON -DOVANT_WERROR=ON -DOVANT_BENCHMARKS=OFF
  mapfile -t fuzzers < <(ninja -C "$fuzz_dir" -t targets all | sed -n 's/^\([^:]*\/\)\{0,1\}\(fuzz_[A-Za-z0-9_]*\|Fuzz[A-Za-z0-9_]*\): CXX_EXECUTABLE_LINKER.*/\2/p' | sort -u)
  seconds=$(( ${OVANT_FUZZ_SECONDS:-40} / (${#fuzzers[@]} > 0 ? ${#fuzzers[@]} : 1) ))
  [ "$seconds" -ge 1 ] || seconds=1
  mkdir -p "$fuzz_dir/artifacts"
  for name in "${fuzzers[@]}"; do
    cmake --build "$fuzz_dir" -j "$jobs" --target "$name"
    prog="$(find "$fuzz_dir" -type f -name "$name" -perm -u+x | head -n 1)"
    seeds="$top/tests/fuzz/$name"
    corpus="$(mktemp -d)"
    if [ -d "$seeds/corpus" ]; then cp -R "$seeds/corpus/." "$corpus/"; fi
    dict=()
    if [ -f "$seeds/dict" ]; then dict=(-dict="$seeds/dict"); fi
    "$prog" -max_total_time="$seconds" -rss_limit_mb=2048 "${dict[@]}" \
      -artifact_prefix="$fuzz_dir/artifacts/$name-" "$corpus"
    rm -rf "$corpus"
  done
fi
