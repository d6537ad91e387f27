#!/usr/bin/env bash
# Fetch throughput: FetchWithTimeLimit one picture after another (each on a request thread of its
# own) against one curl process fetching the same list with keep-alive, from a local nginx on a
# loopback port.
# Two sets: many small pictures (pictures per second) and a few big ones (MB per second).
#
#   bench/fetch_vs_curl.sh [DRIVER]
#
# DRIVER is the vantrel_bench_fetch_driver executable (default: build/bench/ under the repo).
# SMALL_COUNT (1000), SMALL_KIB (30), BIG_COUNT (20), BIG_MIB (16) and REPEAT (5; the median
# counts) may be set in the environment.
# Targets: small >= 0.7 x curl's pictures/s; big >= 0.8 x curl's MB/s.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
driver=${1:-$here/../build/bench/vantrel_bench_fetch_driver}
small_count=${SMALL_COUNT:-1000}
small_kib=${SMALL_KIB:-30}
big_count=${BIG_COUNT:-20}
big_mib=${BIG_MIB:-16}
repeat=${REPEAT:-5}

for tool in nginx curl awk; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "missing: $tool" >&2; exit 2; }
done
[ -x "$driver" ] || { echo "driver not built: $driver" >&2; exit 2; }
work=$(mktemp -d /tmp/vantrel-bench-fetch-XXXXXX)
. "$here/local_nginx.sh"

# Distinct random content, so nothing can be shared between files.
mkdir -p "$work/www/small" "$work/www/big"
for i in $(seq -w 1 "$small_count"); do
    head -c $((small_kib * 1024)) /dev/urandom >"$work/www/small/$i.jpg"
done
for i in $(seq -w 1 "$big_count"); do
    head -c $((big_mib * 1024 * 1024)) /dev/urandom >"$work/www/big/$i.jpg"
done
probe_path="/small/$(printf "%0${#small_count}d" 1).jpg"
start_local_nginx

# The address list for the driver and the same list as a curl config (bodies to /dev/null, as
# the driver drops them too).
make_lists() {
    local set=$1 count=$2
    : >"$work/$set.txt"
    : >"$work/$set.cfg"
    for i in $(seq -w 1 "$count"); do
        echo "http://127.0.0.1:$port/$set/$i.jpg" >>"$work/$set.txt"
        printf 'url = "http://127.0.0.1:%s/%s/%s.jpg"\noutput = "/dev/null"\n' \
            "$port" "$set" "$i" >>"$work/$set.cfg"
    done
}
make_lists small "$small_count"
make_lists big "$big_count"

now() { date +%s.%N; }
timed() {
    local start end
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

run_vantrel() { "$driver" "$work/$1.txt"; }
run_curl() { curl -sf -K "$work/$1.cfg"; }

status=0
# The two take turns, and the ratio is taken within each round before the median is picked:
# other load on the machine comes and goes, and a round is short enough to see it alike.
report() {
    local set=$1 count=$2 bytes_each=$3 target=$4 unit=$5
    local vantrel_runs="" curl_runs="" ratios=""
    run_curl "$set" >/dev/null  # warm the page cache
    for _ in $(seq 1 "$repeat"); do
        local v c
        v=$(timed run_vantrel "$set")
        c=$(timed run_curl "$set")
        vantrel_runs+="$v "
        curl_runs+="$c "
        ratios+="$(calc "$c / $v") "
    done
    local vt ct ratio
    vt=$(median $vantrel_runs)
    ct=$(median $curl_runs)
    ratio=$(median $ratios)
    local vr cr
    if [ "$unit" = "pictures/s" ]; then
        vr=$(calc "$count / $vt")
        cr=$(calc "$count / $ct")
    else
        vr=$(calc "$count * $bytes_each / 1000000 / $vt")
        cr=$(calc "$count * $bytes_each / 1000000 / $ct")
    fi
    echo "$set: vantrel runs (s): $vantrel_runs"
    echo "$set: curl runs (s):    $curl_runs"
    echo "$set: ratio per round:  $ratios"
    printf '%-6s %-8s %9s %12s\n' set tool seconds "$unit"
    printf '%-6s %-8s %9.3f %12.1f\n' "$set" vantrel "$vt" "$vr"
    printf '%-6s %-8s %9.3f %12.1f\n' "$set" curl "$ct" "$cr"
    printf '%s: vantrel/curl %.2f median of rounds, %.2f of medians (target >= %.2f)\n' \
        "$set" "$ratio" "$(calc "$vr / $cr")" "$target"
    if [ "$(calc "($ratio >= $target)")" != "1.000000" ]; then status=1; fi
}

report small "$small_count" $((small_kib * 1024)) 0.7 pictures/s
report big "$big_count" $((big_mib * 1024 * 1024)) 0.8 MB/s
if [ "$status" = 0 ]; then echo "targets met"; else echo "targets missed"; fi
exit "$status"
