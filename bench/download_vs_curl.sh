#!/usr/bin/env bash
# Download throughput: a whole download run (delay 0) against curl and wget fetching the same list
# into files, all from a local nginx on a loopback port, in one run of this script.
#
#   bench/download_vs_curl.sh [DRIVER]
#
# DRIVER is the vantrel_bench_download_driver executable (default: build/bench/ under the repo).
# PICTURES (1000), SIZE_KIB (30) and REPEAT (5; the median counts) may be set in the environment.
# Targets: vantrel >= 0.6 x curl and >= wget, in pictures per second.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
driver=${1:-$here/../build/bench/vantrel_bench_download_driver}
pictures=${PICTURES:-1000}
size_kib=${SIZE_KIB:-30}
repeat=${REPEAT:-5}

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
declare -A samples times
for _ in $(seq 1 "$repeat"); do
    for tool in vantrel curl wget; do
        samples[$tool]+="$(timed "$work/$tool" "run_$tool") "
    done
done
for tool in vantrel curl wget; do
    times[$tool]=$(printf '%s\n' ${samples[$tool]} | sort -g | sed -n "$(((repeat + 1) / 2))p")
    echo "$tool runs (s): ${samples[$tool]}"
done

calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
rate() { calc "$pictures / ${times[$1]}"; }
vantrel_rate=$(rate vantrel)
curl_rate=$(rate curl)
wget_rate=$(rate wget)
printf '%-8s %8s %12s\n' tool seconds pictures/s
for tool in vantrel curl wget; do
    printf '%-8s %8.3f %12.1f\n' "$tool" "${times[$tool]}" "$(rate "$tool")"
done
vs_curl=$(calc "$vantrel_rate / $curl_rate")
vs_wget=$(calc "$vantrel_rate / $wget_rate")
wget_vs_curl=$(calc "$wget_rate / $curl_rate")
printf 'vantrel/curl %.2f (target >= 0.60)  vantrel/wget %.2f (target >= 1.00)  wget/curl %.2f\n' \
    "$vs_curl" "$vs_wget" "$wget_vs_curl"
if [ "$(calc "($vs_curl >= 0.6) && ($vs_wget >= 1.0)")" = "1.000000" ]; then
    echo "targets met"
else
    echo "targets missed"
    exit 1
fi
