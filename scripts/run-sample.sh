#!/usr/bin/env bash
# Sets up and builds the project, then runs the sample print job.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" "$root/build"
if [ -x "$root/build/bin/xpspipe" ]; then
  exec "$root/scripts/sample-job.sh" "$root/build"
fi
echo "Built into $root/build (the pipeline host is not part of this build yet)."
