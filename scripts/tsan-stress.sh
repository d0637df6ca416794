#!/usr/bin/env bash
# Builds the launcher's tests with ThreadSanitizer (build-tsan) and runs the copy-run stress test
# under it: copy, close mid-copy, second copy, 200 times (four shards of 50); then the ZIP writer's
# tests with entries deflated on worker threads. Any report fails the run.
#   scripts/tsan-stress.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-tsan}"
shift || true

XPSDRV_TARGETS="test_quenlo test_zipworkers" "$root/scripts/build.sh" "$build" -DXPSDRV_TSAN=ON -DCMAKE_BUILD_TYPE=Debug "$@"
TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$root/tests/quenlo/tsan.supp" \
  "$build/bin/test_quenlo" --gtest_filter='*CopyRunStressTest.*'
TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$build/bin/test_zipworkers"
