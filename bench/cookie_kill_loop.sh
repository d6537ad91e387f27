#!/usr/bin/env bash
# What a kill during a save leaves of the cookie file: for each way of saving, a saver program
# rewrites a cookie file of COOKIES cookies in a loop and is killed (SIGKILL) at a random moment,
# KILLS times; after each kill the file is checked.
#
#   bench/cookie_kill_loop.sh [SAVER]
#
# SAVER is the vantrel_cookie_saver executable (default: build/bench/ under the repo). KILLS (30)
# and COOKIES (100) may be set in the environment. The ways of saving:
#   libcurl   libcurl's own cookie jar, as the program saved before: it reads the file again,
#             empties it, writes a temporary copy and renames that over it
#   vantrel   the cookie store: temporary file (owner-only), sync, rename
# Larger files spend more of each save in the reading, where a kill does no harm.
# Reported per way: files left empty (0 bytes), files that lost cookies, temporary files that
# the kills left beside the file, and how many of those are still there after one more start.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
saver=${1:-$here/../build/bench/vantrel_cookie_saver}
kills=${KILLS:-30}
cookies=${COOKIES:-100}
[ -x "$saver" ] || { echo "saver not built: $saver" >&2; exit 2; }
work=$(mktemp -d /tmp/vantrel-bench-cookies-XXXXXX)
trap 'rm -rf "$work"' EXIT

seed() {
    {
        echo "# Netscape HTTP Cookie File"
        for i in $(seq 1 "$cookies"); do
            printf '127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tseed%05d\tvalue-of-cookie-%d\n' "$i" "$i"
        done
    } >"$1"
}

# The seeded cookies still in the file.
kept() {
    grep -c $'\tseed[0-9]*\t' "$1" || true
}

# Files in the folder besides the cookie file.
others() {
    find "$1" -type f ! -name cookies.txt | wc -l
}

for way in libcurl vantrel; do
    dir="$work/$way"
    mkdir -p "$dir"
    file="$dir/cookies.txt"
    empty=0
    lost=0
    for _ in $(seq 1 "$kills"); do
        seed "$file"
        coproc SAVER { exec "$saver" "$way" "$file"; }
        pid=$SAVER_PID
        ready=
        read -r ready <&"${SAVER[0]}" || true
        [ "$ready" = "saving" ] || { echo "$way: the saver did not start" >&2; exit 1; }
        # Somewhere within the next few saves.
        sleep "0.0$((RANDOM % 90 + 10))"
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null || true
        [ -s "$file" ] || empty=$((empty + 1))
        [ "$(kept "$file")" -eq "$cookies" ] || lost=$((lost + 1))
    done
    left=$(others "$dir")
    seed "$file"
    "$saver" "$way" "$file" once >/dev/null
    printf '%-8s %d kills: %2d files empty, %2d lost cookies, %2d temporary files left, %2d after a start\n' \
        "$way" "$kills" "$empty" "$lost" "$left" "$(others "$dir")"
done
