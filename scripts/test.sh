#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a plain build, once built with AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

if [ "${XPSDRV_SKIP_SANITIZERS:-0}" != "1" ]; then
  "$root/scripts/build.sh" "$root/build-sanitize" -DXPSDRV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  (cd "$root/build-sanitize" && \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$jobs")
  # The copy thread and the screens under ThreadSanitizer.
  "$root/scripts/tsan-stress.sh" "$root/build-tsan"
fi
