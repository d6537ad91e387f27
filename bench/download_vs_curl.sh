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
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d /tmp/vantrel-bench-dl-XXXXXX)
nginx_pid=""
cleanup() {
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# The pictures: distinct random content, so nothing can be shared between files.
mkdir -p "$work/www/p" "$work/nginx/logs" "$work/nginx/tmp"
for i in $(seq -w 1 "$pictures"); do
    head -c $((size_kib * 1024)) /dev/urandom >"$work/www/p/$i.jpg"
done
chmod -R a+rX "$work"

user_line=""
[ "$(id -u)" = 0 ] && user_line="user root;"
write_config() {
    cat >"$work/nginx/nginx.conf" <<EOF
$user_line
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    keepalive_requests 100000;
    keepalive_timeout 60s;
    sendfile on;
    default_type image/jpeg;
    client_body_temp_path $work/nginx/tmp;
    proxy_temp_path $work/nginx/tmp;
    server {
        listen 127.0.0.1:$1;
        root $work/www;
    }
}
EOF
}
# A loopback port that is free: nginx is tried on random high ports until one binds.
first=$(printf "%0${#pictures}d" 1)
port=""
for _ in $(seq 1 20); do
    candidate=$((20000 + RANDOM % 40000))
    write_config "$candidate"
    "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>/dev/null &
    nginx_pid=$!
    for _ in $(seq 1 100); do
        if curl -sf -o /dev/null "http://127.0.0.1:$candidate/p/$first.jpg"; then
            port=$candidate
            break
        fi
        kill -0 "$nginx_pid" 2>/dev/null || break
        sleep 0.05
    done
    [ -n "$port" ] && break
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
done
[ -n "$port" ] || { echo "nginx did not start" >&2; exit 2; }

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
