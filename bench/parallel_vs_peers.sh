#!/usr/bin/env bash
# Parallel downloads against a distant site: a loopback server that waits 40-50 ms before every
# response (vantrel_bench_delay_server), PICTURES x SIZE_KIB. Whole download runs of vantrel with
# 1, 4 and 16 fetches at once (as many per host) against curl one after another, curl --parallel
# --parallel-max 4/16 and aria2c -j4/-j16, every one writing the pictures into files. The tools
# take turns within each round; the ratios are taken within a round and their median reported.
#
#   bench/parallel_vs_peers.sh [BUILD_DIR]
#
# BUILD_DIR holds bench/vantrel_bench_download_driver and bench/vantrel_bench_delay_server
# (default: build/ under the repo). PICTURES (200), SIZE_KIB (30) and ROUNDS (5) may be set.
# Targets, in pictures per second: vantrel at 1 >= 0.95 x curl one after another; at 4 and 16
# >= 0.9 x each peer at the same number.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
driver=$build/bench/vantrel_bench_download_driver
server=$build/bench/vantrel_bench_delay_server
pictures=${PICTURES:-200}
size_kib=${SIZE_KIB:-30}
rounds=${ROUNDS:-5}

"$here/deps"
for tool in curl aria2c awk; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
for exe in "$driver" "$server"; do
    [ -x "$exe" ] || { echo "not built: $exe" >&2; exit 2; }
done
work=$(mktemp -d /tmp/vantrel-bench-par-XXXXXX)
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

"$server" "$pictures" "$size_kib" 40 50 >"$work/server.out" &
server_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/server.out" ] && break
    sleep 0.05
done
port=$(awk '/^port /{ print $2 }' "$work/server.out")
[ -n "$port" ] || { echo "the delay server did not start" >&2; exit 2; }

list="$work/list.txt"
curl_config="$work/curl.cfg"
: >"$list"
: >"$curl_config"
for i in $(seq 1 "$pictures"); do
    echo "http://127.0.0.1:$port/p/$i.jpg" >>"$list"
    printf 'url = "http://127.0.0.1:%s/p/%s.jpg"\noutput = "%s/out/%s.jpg"\n' \
        "$port" "$i" "$work" "$i" >>"$curl_config"
done

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
# Prints the seconds a command took; the output folder is emptied first and checked after (vantrel
# puts the pictures into a folder of the page's host below it).
timed() {
    rm -rf "$work/out"
    mkdir -p "$work/out"
    local start end count
    start=$(now)
    "$@" >/dev/null 2>&1
    end=$(now)
    count=$(find "$work/out" -type f -name '*.jpg' | wc -l)
    if [ "$count" -ne "$pictures" ]; then
        echo "$* wrote $count of $pictures pictures" >&2
        exit 1
    fi
    calc "$end - $start"
}

run_vantrel() { "$driver" "$list" "$work/out" "http://127.0.0.1:$port/" --parallel "$1" --per-host "$1"; }
run_curl() {
    if [ "$1" = 1 ]; then
        curl -s -K "$curl_config"
    else
        curl -s --parallel --parallel-max "$1" -K "$curl_config"
    fi
}
run_aria2() { aria2c -q -j "$1" -i "$list" -d "$work/out" --allow-overwrite=true; }

declare -A samples ratios
contenders=(vantrel:1 curl:1 vantrel:4 curl:4 aria2:4 vantrel:16 curl:16 aria2:16)
for round in $(seq 1 "$rounds"); do
    declare -A t=()
    for c in "${contenders[@]}"; do
        tool=${c%%:*}
        n=${c##*:}
        t[$c]=$(timed "run_$tool" "$n")
        samples[$c]+="${t[$c]} "
    done
    for pair in curl:1 curl:4 aria2:4 curl:16 aria2:16; do
        n=${pair##*:}
        ratios[$pair]+="$(calc "${t[$pair]} / ${t[vantrel:$n]}") "
    done
    echo "round $round done" >&2
done

printf '%-10s %10s %12s   %s\n' tool median_s pictures/s runs
for c in "${contenders[@]}"; do
    m=$(median ${samples[$c]})
    printf '%-10s %10.3f %12.1f   %s\n' "$c" "$m" "$(calc "$pictures / $m")" "${samples[$c]}"
done
status=0
echo "vantrel's rate over the peer's, median of the per-round ratios:"
for pair in curl:1 curl:4 aria2:4 curl:16 aria2:16; do
    n=${pair##*:}
    target=0.9
    [ "$n" = 1 ] && target=0.95
    r=$(median ${ratios[$pair]})
    printf '  vantrel:%-3s / %-9s %.2f (target >= %.2f)  rounds: %s\n' "$n" "$pair" "$r" "$target" \
        "${ratios[$pair]}"
    if [ "$(calc "($r >= $target)")" != "1.000000" ]; then status=1; fi
done
if [ "$status" = 0 ]; then echo "targets met"; else echo "targets missed"; fi
exit "$status"
