#!/usr/bin/env bash
# DXF to WMF through varozu-convert against `wc -l` on the same file, side by
# side, with the converter's peak memory next to the size of the recording.
#   bench/convert_vs_wc.sh BUILD_DIR [SIZE_MB] [SEED]
# Generates the file with bench/gen_dxf.py (kept in $TMPDIR between runs).
set -euo pipefail
build=${1:?usage: convert_vs_wc.sh BUILD_DIR [SIZE_MB] [SEED]}
size=${2:-200}
seed=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
tmp=${TMPDIR:-/tmp}
dxf=$tmp/varozu-bench-$seed-$size.dxf
wmf=$tmp/varozu-bench-$seed-$size.wmf
[ -f "$dxf" ] || python3 "$here/gen_dxf.py" "$seed" "$size" "$dxf"
cat "$dxf" >/dev/null  # into the page cache, for both

best() {  # best wall time of three runs of "$@", in seconds
    local b=999999 t
    for _ in 1 2 3; do
        /usr/bin/time -f %e -o "$tmp/varozu-bench-time" "$@" >/dev/null 2>&1
        t=$(tail -1 "$tmp/varozu-bench-time")
        b=$(echo "$t $b" | awk '{print ($1 < $2) ? $1 : $2}')
    done
    echo "$b"
}

wc_s=$(best wc -l "$dxf")
conv_s=$(best "$build/src/tools/varozu-convert" "$dxf" "$wmf")
/usr/bin/time -f %M -o "$tmp/varozu-bench-time" "$build/src/tools/varozu-convert" "$dxf" "$wmf" >/dev/null 2>&1
rss_kb=$(tail -1 "$tmp/varozu-bench-time")
mb=$(stat -c %s "$dxf" | awk '{printf "%.1f", $1 / 1e6}')
wmf_mb=$(stat -c %s "$wmf" | awk '{printf "%.1f", $1 / 1e6}')
awk -v mb="$mb" -v w="$wc_s" -v c="$conv_s" -v rss="$rss_kb" -v wmf="$wmf_mb" 'BEGIN {
    ws = (w > 0) ? mb / w : 0; cs = (c > 0) ? mb / c : 0
    printf "input %.1f MB\n", mb
    printf "wc -l           %6.3f s  %8.0f MB/s\n", w, ws
    printf "varozu-convert  %6.3f s  %8.0f MB/s  (%s of wc; target 1/15 or better)\n", c, cs,
           (cs > 0 && ws > 0) ? sprintf("1/%.1f", ws / cs) : "n/a"
    printf "peak memory %.1f MB for a recording of %.1f MB\n", rss / 1024, wmf
}'
