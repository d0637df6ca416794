#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a plain build, once built with AddressSanitizer
# and UndefinedBehaviorSanitizer. Any warning of the compiler fails a build (with GCC 12, CI's).
# Ends with one line for each reason tests were skipped and the CPU time that the whole run took.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

# The CPU time of everything the script ran (ninja, the compilers, ctest and the tests), on
# success and on failure.
report_cpu_time() {
  # The builtin runs in this shell (in a pipe or $(...) it would count a subshell's children).
  local file="${TMPDIR:-/tmp}/xpsdrv-times.$$"
  times > "$file"
  tail -n 1 "$file" | awk '{
    for (i = 1; i <= 2; ++i) { split($i, t, /[ms]/); s[i] = t[1] * 60 + t[2] }
    printf "CPU time: %.0f s user + %.0f s system = %.1f CPU-minutes\n", s[1], s[2], (s[1] + s[2]) / 60 }'
  rm -f "$file"
}
trap report_cpu_time EXIT

# One line for each reason that tests of a build skipped, from ctest's log of the run: a test
# that skips writes "FILE:LINE: Skipped" and its reason on the next line.
skip_reasons() {
  local label="$2" log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  awk -v label="$label" '
    reason_next { reason = $0 == "" ? "no reason given" : $0; ++count[reason]; reason_next = 0; next }
    /:[0-9]+: Skipped$/ { reason_next = 1 }
    END { for (r in count) printf "%s: %d %s skipped: %s\n", label, count[r], count[r] == 1 ? "test" : "tests", r }
  ' "$log" | sort
}

"$root/scripts/build.sh" "$root/build" -DXPSDRV_WERROR=ON
(cd "$root/build" && ctest --output-on-failure -j "$jobs")
skipped="$(skip_reasons "$root/build" "plain build")"

if [ "${XPSDRV_SKIP_SANITIZERS:-0}" != "1" ]; then
  # The sanitizer build has only what the tests need: no benchmark programs or tools.
  "$root/scripts/build.sh" "$root/build-sanitize" -DXPSDRV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DXPSDRV_TOOLS=OFF -DXPSDRV_WERROR=ON
  (cd "$root/build-sanitize" && \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$jobs")
  skipped+=$'\n'"$(skip_reasons "$root/build-sanitize" "sanitizer build")"
  # The copy thread and the screens under ThreadSanitizer.
  "$root/scripts/tsan-stress.sh" "$root/build-tsan" -DXPSDRV_WERROR=ON
fi

echo
echo "Skipped tests, by reason:"
grep . <<<"$skipped" | sed 's/^/  /' || echo "  none"
