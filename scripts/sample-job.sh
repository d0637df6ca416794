#!/usr/bin/env bash
# Runs the sample print job (eight numbered pages) through each of the project's four filters with
# one of the example tickets in samples/tickets, and tells in one line per filter what it changed
# and where its output is. With mutool present, the first page of each output is rendered to a PNG
# file beside it.
#   scripts/sample-job.sh BUILD_DIR
# The sample package (samples/sample.xps in the build folder) is made by the build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?give the build folder}" && pwd)"
tickets="$root/samples/tickets"
sample="$build/samples/sample.xps"
out="$build/samples/out"
xpspipe="$build/bin/xpspipe"

if [ ! -f "$sample" ]; then
  ninja -C "$build" sample-xps >/dev/null
fi
rm -rf "$out"
mkdir -p "$out/allusers"

# An all-users folder of the sample's own, with no logger configuration in it: xpspipe then turns
# the filters' log on for each job alone and ends its stop line with the filter's reason (see "Why
# a filter stopped" in the README), whatever configuration the user has.
export ALLUSERSPROFILE="$out/allusers"

# The page numbers that stage 1 (the filter) sent, in order, from a trace.
pages_sent() { sed -n 's|^stage 1 SendFixedPage /Documents/[0-9]*/Pages/\([0-9]*\)\.fpage$|\1|p' "$1" | tr '\n' ' ' | sed 's/ $//'; }
count_sent() { grep -c "^stage ${3:-1} $2 " "$1" || true; }

# Renders the first page of a package beside it, when mutool is there.
render() {
  if command -v mutool >/dev/null; then
    mutool draw -q -r 36 -o "${1%.xps}-page1.png" "$1" 1 2>/dev/null && echo "    first page: ${1%.xps}-page1.png"
  fi
  return 0
}

# run NAME TICKET FILTER: runs the sample through one filter; the trace goes to NAME.trace.
run() {
  local name="$1" ticket="$2" filter="$3"
  local options=(--filter "$filter" --trace "$out/$name.trace")
  rm -f "$out/$name.err"
  if [ -n "$ticket" ]; then options+=(--ticket "$tickets/$ticket"); fi
  "$xpspipe" "${options[@]}" "$sample" "$out/$name.xps" 2>"$out/$name.err"
}

"$xpspipe" --trace "$out/read.trace" "$sample" "$out/read.xps"
in_pages=$(count_sent "$out/read.trace" SendFixedPage 0)
rm -f "$out/read.xps" "$out/read.trace"
echo "Sample job: $sample ($in_pages pages, numbered 1 to $in_pages in their top right corner)"
echo "Example tickets: $tickets"
echo

run reversed reverse.xml pageorder
echo "1. page order, ticket reverse.xml: $in_pages pages in -> $(count_sent "$out/reversed.trace" SendFixedPage) pages out," \
     "in the order $(pages_sent "$out/reversed.trace"): $out/reversed.xps"
render "$out/reversed.xps"

run poster poster-2x2.xml poster
tiles=$(count_sent "$out/poster.trace" SendFixedPage)
echo "2. poster, ticket poster-2x2.xml: $in_pages pages in -> $tiles pages out, $((tiles / in_pages)) tiles (2x2) for each page," \
     "with crop and overlap marks: $out/poster.xps"
render "$out/poster.xps"

if run refused page-copy-count.xml validation; then
  echo "3. validation, ticket page-copy-count.xml: the job passed, which it should not" >&2
  exit 1
fi
echo "3. validation, ticket page-copy-count.xml: refused (exit code 1), no output written"
echo "    why, as xpspipe tells it: $(sed 's/^xpspipe: //' "$out/refused.err")"

run optimized "" streamoptimizing
# "stage 1 DiscardControl sentinel=PAGE target=PART": PART may be dropped once PAGE comes.
discards=$(sed -n 's|^stage 1 DiscardControl sentinel=.*/\([^/]*\)\.fpage target=.*/\([^/]*\)$|\2 before page \1|p' \
  "$out/optimized.trace" | paste -sd ',' - | sed 's/,/, /g')
echo "4. stream-optimizing, no ticket: $in_pages pages in -> $(count_sent "$out/optimized.trace" SendFixedPage) pages out," \
     "discard-control parts sent for what the printer may drop (they never reach the package): ${discards:-none}: $out/optimized.xps"
render "$out/optimized.xps"

echo
echo "Traces of what each filter sent (stage 0 reads the package, stage 1 is the filter): $out/*.trace"
