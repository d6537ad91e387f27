#!/usr/bin/env bash
# Download throughput and memory: whole download runs (one fetch at a time, delay 0) against curl
# fetching the same list into files, from a local nginx on a loopback port. Three sets:
#   small  1000 x 30 KiB   rate and CPU time
#   big      20 x 16 MiB   rate
#   huge      1 x 200 MiB  peak memory and rate
#   huge16   16 x 200 MiB  at 16 at once (curl --parallel): peak memory
# Each round runs vantrel, vantrel without the sync before each rename (--no-sync: what the
# durability costs) and curl in turn; the ratios are taken within a round and their median
# reported. Wall and CPU time and peak memory are the operating system's accounting of the finished
# process (wait4), read by a few lines of python3.
#
#   bench/download_vs_curl.sh [DRIVER]
#
# DRIVER is the vantrel_bench_download_driver executable (default: build/bench/ under the repo).
# ROUNDS (7; 3 for the huge set, 1 for huge16), SETS ("small big huge"; huge16 when named) and
# BENCH_DIR (where the files go, /tmp; /dev/shm puts the disk out of the way) may be set in the
# environment. Context switches are the process's own (voluntary and involuntary), per picture.
# Targets: small >= 0.95 x curl's rate with CPU time <= 1.2 x curl's; big >= 0.9 x curl's rate;
# huge peak memory <= 1.3 x the picture.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
driver=${1:-$here/../build/bench/vantrel_bench_download_driver}
rounds=${ROUNDS:-7}
sets=${SETS:-small big huge}

"$here/deps"
for tool in curl awk; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
command -v python3 >/dev/null || { echo "missing: python3" >&2; exit 2; }
[ -x "$driver" ] || { echo "driver not built: $driver" >&2; exit 2; }
work=$(mktemp -d "${BENCH_DIR:-/tmp}/vantrel-bench-dl-XXXXXX")
. "$here/local_nginx.sh"

# Distinct random content, so nothing can be shared between files.
make_set() {
    local set=$1 count=$2 bytes=$3
    mkdir -p "$work/www/$set"
    for i in $(seq 1 "$count"); do
        head -c "$bytes" /dev/urandom >"$work/www/$set/$i.jpg"
    done
}
make_set small 1000 $((30 * 1024))
case " $sets " in *" big "*) make_set big 20 $((16 * 1024 * 1024)) ;; esac
case " $sets " in *" huge "* | *" huge16 "*) make_set huge 1 $((200 * 1024 * 1024)) ;; esac
case " $sets " in *" huge16 "*)
    mkdir -p "$work/www/huge16"
    for i in $(seq 1 16); do ln "$work/www/huge/1.jpg" "$work/www/huge16/$i.jpg"; done ;;
esac
probe_path="/small/1.jpg"
start_local_nginx

make_lists() {
    local set=$1 count=$2
    : >"$work/$set.txt"
    : >"$work/$set.cfg"
    for i in $(seq 1 "$count"); do
        echo "http://127.0.0.1:$port/$set/$i.jpg" >>"$work/$set.txt"
        printf 'url = "http://127.0.0.1:%s/%s/%s.jpg"\noutput = "%s/out/%s.jpg"\n' \
            "$port" "$set" "$i" "$work" "$i" >>"$work/$set.cfg"
    done
}
make_lists small 1000
make_lists big 20
make_lists huge 1
make_lists huge16 16

calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

# The command line of a tool for a set.
at_once=()
curl_at_once=()
command_for() {
    case $1 in
        vantrel) cmd=("$driver" "$work/$2.txt" "$work/out" "http://127.0.0.1:$port/" "${at_once[@]}") ;;
        nosync) cmd=("$driver" "$work/$2.txt" "$work/out" "http://127.0.0.1:$port/" --no-sync "${at_once[@]}") ;;
        curl) cmd=(curl -sf "${curl_at_once[@]}" -K "$work/$2.cfg") ;;
    esac
}

# Runs a tool over a set into an emptied output folder and prints "wall cpu peak_kib"; checks
# that every picture was written (vantrel puts them into a folder of the page's host below it).
measured() {
    local tool=$1 set=$2 count=$3
    command_for "$tool" "$set"
    rm -rf "$work/out"
    mkdir -p "$work/out"
    # What the run before left for the disk (its writes, or the freeing of its files) is done
    # before this one starts, so that no run pays for another.
    sync
    python3 -c '
import os, sys, time
start = time.monotonic()
pid = os.fork()
if pid == 0:
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    os.dup2(null, 2)
    os.execvp(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
wall = time.monotonic() - start
print("%.6f %.6f %d %d" % (wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss,
                         usage.ru_nvcsw + usage.ru_nivcsw))
' "${cmd[@]}" >"$work/time.txt"
    local written
    written=$(find "$work/out" -type f -name '*.jpg' | wc -l)
    if [ "$written" -ne "$count" ]; then
        echo "$tool wrote $written of $count pictures" >&2
        return 1
    fi
    cat "$work/time.txt"
}

status=0
check() {
    local what=$1 value=$2 op=$3 target=$4
    printf '  %-44s %.2f (target %s %.2f)\n' "$what" "$value" "$op" "$target"
    if [ "$(calc "($value $op $target)")" != "1.000000" ]; then status=1; fi
}

report() {
    local set=$1 count=$2 bytes_each=$3 set_rounds=$4
    local -A wall cpu peak switches
    local rates="" cpus="" costs=""
    measured curl "$set" "$count" >/dev/null  # warms the page cache
    for _ in $(seq 1 "$set_rounds"); do
        for tool in vantrel nosync curl; do
            local line w c p s
            line=$(measured "$tool" "$set" "$count")
            read -r w c p s <<<"$line"
            wall[$tool]+="$w "
            cpu[$tool]+="$c "
            peak[$tool]+="$p "
            switches[$tool]+="$s "
            eval "last_$tool=($w $c $p)"
        done
        rates+="$(calc "${last_curl[0]} / ${last_vantrel[0]}") "
        cpus+="$(calc "${last_vantrel[1]} / (${last_curl[1]} + 0.0005)") "
        costs+="$(calc "${last_vantrel[0]} / ${last_nosync[0]}") "
    done
    echo "$set: $count x $bytes_each bytes"
    printf '  %-8s %9s %9s %10s %10s %12s\n' tool wall_s cpu_s MB/s peak_MiB switches/pic
    for tool in vantrel nosync curl; do
        local w c p s
        w=$(median ${wall[$tool]})
        c=$(median ${cpu[$tool]})
        p=$(median ${peak[$tool]})
        s=$(median ${switches[$tool]})
        printf '  %-8s %9.3f %9.3f %10.1f %10.1f %12.2f\n' "$tool" "$w" "$c" \
            "$(calc "$count * $bytes_each / 1000000 / $w")" "$(calc "$p / 1024")" \
            "$(calc "$s / $count")"
    done
    echo "  rounds, vantrel's rate / curl's: $rates"
    echo "  rounds, vantrel's CPU / curl's:  $cpus"
    echo "  rounds, time with sync / without: $costs"
    last_rate=$(median $rates)
    last_cpu=$(median $cpus)
    last_cost=$(median $costs)
    last_peak=$(median ${peak[vantrel]})
}

for set in $sets; do
    case $set in
        small)
            report small 1000 $((30 * 1024)) "$rounds"
            check "small: vantrel's rate / curl's" "$last_rate" ">=" 1.0
            check "small: vantrel's CPU time / curl's" "$last_cpu" "<=" 1.1
            printf '  %-44s %.2f\n' "small: time with the sync / without" "$last_cost"
            ;;
        big)
            report big 20 $((16 * 1024 * 1024)) "$rounds"
            check "big: vantrel's rate / curl's" "$last_rate" ">=" 0.9
            printf '  %-44s %.2f\n' "big: time with the sync / without" "$last_cost"
            ;;
        huge)
            report huge 1 $((200 * 1024 * 1024)) $(((rounds + 1) / 2))
            check "huge: vantrel's rate / curl's" "$last_rate" ">=" 0.9
            check "huge: vantrel's peak memory, MiB" "$(calc "$last_peak / 1024")" "<=" 32
            ;;
        huge16)
            at_once=(--parallel 16)
            curl_at_once=(--parallel --parallel-max 16)
            report huge16 16 $((200 * 1024 * 1024)) 1
            check "huge16: vantrel's peak memory, MiB" "$(calc "$last_peak / 1024")" "<=" 100
            at_once=()
            curl_at_once=()
            ;;
    esac
done
if [ "$status" = 0 ]; then echo "targets met"; else echo "targets missed"; fi
exit "$status"
