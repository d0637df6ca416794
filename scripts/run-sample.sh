#!/usr/bin/env bash
# Sets up and builds what the sample print job needs (the pipeline host, the filter plug-ins and
# the sample package), then runs the job.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
XPSDRV_TARGETS="xpspipe sample-xps Tickwise Sequala Mosaro Dropwell Scribix" "$root/scripts/build.sh" "$root/build"
exec "$root/scripts/sample-job.sh" "$root/build"
