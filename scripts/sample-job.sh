#!/usr/bin/env bash
# Runs the sample print job through the pipeline host and the project's four filters, in the order
# a print driver chains them, and tells what it did.
#   scripts/sample-job.sh BUILD_DIR
# The sample package (samples/sample.xps in the build folder) is made by the build.
set -euo pipefail
build="$(cd "${1:?give the build folder}" && pwd)"
sample="$build/samples/sample.xps"
output="$build/samples/sample-out.xps"
trace="$build/samples/sample-trace.txt"

if [ ! -f "$sample" ]; then
  ninja -C "$build" sample-xps >/dev/null
fi
filters=(--filter validation --filter pageorder --filter poster --filter streamoptimizing)

echo "Sample job: $sample"
"$build/bin/xpspipe" --verbose "${filters[@]}" --trace "$trace" "$sample" "$output"
echo
echo "Parts that each stage sent (stage 0 is the package reader, then validation, page order, poster and"
echo "stream-optimizing filters; trace in $trace):"
sed 's/^/  /' "$trace"
echo
echo "Output package: $output"
if command -v unzip >/dev/null; then
  unzip -l "$output" | sed 's/^/  /'
  unzip -tq "$output"
fi
pages=$(grep -c '^stage 4 SendFixedPage ' "$trace" || true)
echo "Done: $pages pages through the four filters into $output."
