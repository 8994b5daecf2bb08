#!/usr/bin/env bash
# Every figure of the benchmark report in one run, as a Markdown table:
# DXF to WMF with varozu-convert (the classic reading, and the complete one
# with --complete) against cat, wc -l and dxflib on the same generated 20 MB
# and 200 MB files (best of three; dxflib once), peak memory
# of each, replay of the largest recording and of a one-million-line one
# (best of five each), and the time to the first picture in the viewer for
# the 200 MB file (best of three).
#   bench/report.sh [BUILD_DIR]     (a Release build: cmake -DCMAKE_BUILD_TYPE=Release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
tmp=${TMPDIR:-/tmp}

seconds() {  # best wall time of N runs of the rest, in seconds
    local n=$1 best=999999 start end t
    shift
    for ((k = 0; k < n; k++)); do
        start=$EPOCHREALTIME
        "$@" >/dev/null 2>&1
        end=$EPOCHREALTIME
        t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
        best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (a < b) ? a : b }')
    done
    echo "$best"
}
peak() {  # peak resident memory of one run of the rest, in MB
    /usr/bin/time -f %M -o "$tmp/varozu-report-rss" "$@" >/dev/null 2>&1
    awk '{ printf "%.1f", $1 / 1024 }' "$tmp/varozu-report-rss"
}

echo "| Input | Program | Seconds | MB/s | Throughput against wc -l | Peak memory (MB) |"
echo "|---|---|---|---|---|---|"
for size in 20 200; do
    dxf=$tmp/varozu-bench-7-$size.dxf
    wmf=$tmp/varozu-bench-7-$size.wmf
    [ -f "$dxf" ] || python3 "$here/gen_dxf.py" 7 "$size" "$dxf"
    cat "$dxf" >/dev/null
    mb=$(stat -c %s "$dxf" | awk '{ printf "%.1f", $1 / 1e6 }')
    wc_s=$(seconds 3 wc -l "$dxf")
    row() {  # name seconds peak
        awk -v n="$1" -v s="$2" -v m="$3" -v mb="$mb" -v w="$wc_s" 'BEGIN {
            r = (s <= 0 || w <= 0) ? "-" : (s >= w) ? sprintf("1/%.1f", s / w) : sprintf("%.1f times", w / s)
            printf "| %s MB | %s | %.3f | %.0f | %s | %s |\n", mb, n, s, (s > 0) ? mb / s : 0, r, m }'
    }
    row "cat" "$(seconds 3 cat "$dxf")" "$(peak cat "$dxf")"
    row "wc -l" "$wc_s" "$(peak wc -l "$dxf")"
    row "varozu-convert to .wmf" "$(seconds 3 "$build/src/tools/varozu-convert" "$dxf" "$wmf")" \
        "$(peak "$build/src/tools/varozu-convert" "$dxf" "$wmf")"
    complete=$tmp/varozu-bench-7-$size-complete.wmf
    row "varozu-convert --complete to .wmf" "$(seconds 3 "$build/src/tools/varozu-convert" --complete "$dxf" "$complete")" \
        "$(peak "$build/src/tools/varozu-convert" --complete "$dxf" "$complete")"
    if [ -x "$build/bench/dxflib_reader" ]; then
        row "dxflib, same job" "$(seconds 1 "$build/bench/dxflib_reader" "$dxf")" "$(peak "$build/bench/dxflib_reader" "$dxf")"
    fi
done
# The complete reading on text-heavy input: TEXT and MTEXT with codes among the same line-work.
text=$tmp/varozu-bench-7-200-text.dxf
[ -f "$text" ] || python3 "$here/gen_dxf.py" 7 200 "$text" text
cat "$text" >/dev/null
mb=$(stat -c %s "$text" | awk '{ printf "%.1f", $1 / 1e6 }')
wc_s=$(seconds 3 wc -l "$text")
row "varozu-convert --complete, text-heavy file" \
    "$(seconds 3 "$build/src/tools/varozu-convert" --complete "$text" "$tmp/varozu-bench-7-200-text.wmf")" \
    "$(peak "$build/src/tools/varozu-convert" --complete "$text" "$tmp/varozu-bench-7-200-text.wmf")"
echo
echo "Recording of the 200 MB file: $(stat -c %s "$tmp/varozu-bench-7-200.wmf" | awk '{ printf "%.1f MB", $1 / 1e6 }')."
"$build/bench/replay_file" "$tmp/varozu-bench-7-200.wmf"
echo "One-million-line recording: $("$build/bench/record_replay" | tail -n 1)"
# The first picture, best of three like the rows above.
for k in 1 2 3; do
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/viewer_first_picture" "$tmp/varozu-bench-7-200.dxf" 2>/dev/null
done | sort -t: -k2 -n | sed -n 1p
