#!/usr/bin/env bash
# Download throughput: a whole download run (delay 0) against curl and wget fetching the same list
# into files, all from a local nginx on a loopback port, in one run of this script.
#
#   bench/download_vs_curl.sh [DRIVER]
#
# DRIVER is the vantrel_bench_download_driver executable (default: build/bench/ under the repo).
# PICTURES (1000), SIZE_KIB (30) and REPEAT (7) may be set in the environment.
# Targets: vantrel >= 0.6 x curl and >= wget, in pictures per second.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
driver=${1:-$here/../build/bench/vantrel_bench_download_driver}
pictures=${PICTURES:-1000}
size_kib=${SIZE_KIB:-30}
repeat=${REPEAT:-7}

for tool in nginx curl wget awk; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "missing: $tool" >&2; exit 2; }
done
[ -x "$driver" ] || { echo "driver not built: $driver" >&2; exit 2; }
work=$(mktemp -d /tmp/vantrel-bench-dl-XXXXXX)
. "$here/local_nginx.sh"

# The pictures: distinct random content, so nothing can be shared between files.
mkdir -p "$work/www/p"
for i in $(seq -w 1 "$pictures"); do
    head -c $((size_kib * 1024)) /dev/urandom >"$work/www/p/$i.jpg"
done
probe_path="/p/$(printf "%0${#pictures}d" 1).jpg"
start_local_nginx

list="$work/list.txt"
curl_config="$work/curl.cfg"
: >"$list"
: >"$curl_config"
for i in $(seq -w 1 "$pictures"); do
    echo "http://127.0.0.1:$port/p/$i.jpg" >>"$list"
    printf 'url = "http://127.0.0.1:%s/p/%s.jpg"\noutput = "%s/curl/%s.jpg"\n' \
        "$port" "$i" "$work" "$i" >>"$curl_config"
done

now() { date +%s.%N; }
# Prints the seconds a command took; the target folder is emptied first.
timed() {
    local out=$1
    shift
    rm -rf "$out"
    mkdir -p "$out"
    local start end
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    local count
    count=$(find "$out" -type f -name '*.jpg' | wc -l)
    if [ "$count" -ne "$pictures" ]; then
        echo "$* wrote $count of $pictures pictures" >&2
        exit 1
    fi
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

run_vantrel() { "$driver" "$list" "$work/vantrel" "http://pics.test/gallery.html"; }
run_curl() { curl -s -K "$curl_config"; }
run_wget() { wget -q -nc -i "$list" -P "$work/wget"; }

# The tools take turns, so that a burst of other load on the machine hits all three alike.
declare -A samples best median
for _ in $(seq 1 "$repeat"); do
    for tool in vantrel curl wget; do
        samples[$tool]+="$(timed "$work/$tool" "run_$tool") "
    done
done
# Load from elsewhere only ever slows a run down, so the best run of each tool is the figure that
# the targets are judged on; the medians are shown beside them.
for tool in vantrel curl wget; do
    sorted=$(printf '%s\n' ${samples[$tool]} | sort -g)
    best[$tool]=$(echo "$sorted" | head -1)
    median[$tool]=$(echo "$sorted" | sed -n "$(((repeat + 1) / 2))p")
    echo "$tool runs (s): ${samples[$tool]}"
done

calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
printf '%-8s %10s %14s %12s %14s\n' tool best_s best_pics/s median_s median_pics/s
for tool in vantrel curl wget; do
    printf '%-8s %10.3f %14.1f %12.3f %14.1f\n' "$tool" "${best[$tool]}" \
        "$(calc "$pictures / ${best[$tool]}")" "${median[$tool]}" \
        "$(calc "$pictures / ${median[$tool]}")"
done
ratio() { calc "${best[$2]} / ${best[$1]}"; }  # rate of $1 over rate of $2
vs_curl=$(ratio vantrel curl)
vs_wget=$(ratio vantrel wget)
printf 'best runs: vantrel/curl %.2f (target >= 0.60)  vantrel/wget %.2f (target >= 1.00)  wget/curl %.2f\n' \
    "$vs_curl" "$vs_wget" "$(ratio wget curl)"
printf 'medians:   vantrel/curl %.2f  vantrel/wget %.2f  wget/curl %.2f\n' \
    "$(calc "${median[curl]} / ${median[vantrel]}")" "$(calc "${median[wget]} / ${median[vantrel]}")" \
    "$(calc "${median[curl]} / ${median[wget]}")"
if [ "$(calc "($vs_curl >= 0.6) && ($vs_wget >= 1.0)")" = "1.000000" ]; then
    echo "targets met"
else
    echo "targets missed"
    exit 1
fi
