#!/usr/bin/env bash
# Fails when a folder of src/ reaches a folder above it: by an #include in a header or source, or
# by naming its library in its CMakeLists.txt. Folders of the same level must not reach each other.
# The rooms of app/ are folders of their own here, in the same order. An include is read as the
# compiler reads it: relative to the including file first, then from src/. Also fails on an
# include loop between files of src/ (a header with the sources that implement it, x.h, x.cpp and
# x_*.cpp, counts as one).
#   check_layers.sh <src-folder>
set -euo pipefail
src=${1:?usage: check_layers.sh <src-folder>}

# Lowest first, the order of README.md's layout section. Every folder of src/ and every room of
# app/ needs its level here, a new one too. app/core is the window's Qt-free part; app/base holds
# what the rooms above share; app itself (its CMakeLists.txt puts the rooms together) is the top.
declare -A level=([text]=0 [http]=1 [pictures]=1 [download]=2 [picking]=2
                  [app/core]=3 [app/base]=4 [app/browser]=5 [app/options]=5 [app/window]=6
                  [app/program]=7 [app]=8)

# The folder of the table that a path under src/ (a/b/c.h) belongs to: the longest one that holds
# it; nothing for a path outside every folder of the table.
path_folder() {
    local path=$1 best=""
    for folder in "${!level[@]}"; do
        if [ "${path#"$folder"/}" != "$path" ] && [ ${#folder} -gt ${#best} ]; then
            best=$folder
        fi
    done
    echo "$best"
}

# The folder a library name belongs to: vantrel_app_core is app/core's, vantrel_app_lib app's.
library_folder() {
    local name=${1#vantrel_} best=""
    for folder in "${!level[@]}"; do
        local flat=${folder//\//_}
        if { [ "$name" = "$flat" ] || [ "${name#"$flat"_}" != "$name" ]; } &&
           [ ${#folder} -gt ${#best} ]; then
            best=$folder
        fi
    done
    echo "$best"
}

# May a file in folder $1 use folder $2?
allowed() {
    [ "$1" = "$2" ] || [ "${level[$2]}" -lt "${level[$1]}" ]
}

# The unit a file of src/ belongs to: its header's path without the ending. A source without a
# header of its own belongs to the header that its name begins with (window/main_window_tabs.cpp
# implements window/main_window.h).
unit_of() {
    local path=${1%.*} stem
    [ -f "$src/$path.h" ] && { echo "$path"; return; }
    stem=$path
    while [[ $stem == */*_* ]]; do
        stem=${stem%_*}
        [ -f "$src/$stem.h" ] && { echo "$stem"; return; }
    done
    echo "$path"
}

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

failures=0
fail() {
    echo "$1" >&2
    failures=$((failures + 1))
}

for dir in "$src"/*/ "$src"/app/*/; do
    folder=${dir#"$src"/}
    folder=${folder%/}
    [ -n "${level[$folder]+set}" ] || fail "src/$folder has no level in $0"
done

while IFS= read -r -d '' file; do
    relative=${file#"$src"/}
    folder=$(path_folder "$relative")
    [ -n "$folder" ] || continue
    unit=$(unit_of "$relative")
    line=0
    while IFS= read -r text; do
        line=$((line + 1))
        [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] ||
            continue
        included=${BASH_REMATCH[2]}
        if [ "${BASH_REMATCH[1]}" = '"' ] && [ -f "$(dirname "$file")/$included" ]; then
            included=$(realpath -m --relative-to="$src" "$(dirname "$file")/$included")
        fi
        [ -f "$src/$included" ] && echo "$unit ${included%.*}" >> "$edges"
        used=$(path_folder "$included")
        [ -n "$used" ] || continue
        allowed "$folder" "$used" ||
            fail "src/$relative:$line: $folder includes from $used: $text"
    done < "$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

while IFS= read -r -d '' lists; do
    relative=${lists#"$src"/}
    folder=$(path_folder "$relative")
    [ -n "$folder" ] || continue
    for library in $(grep -v '^[[:space:]]*#' "$lists" | grep -o 'vantrel_[a-z_]*' | sort -u); do
        used=$(library_folder "$library")
        [ -n "$used" ] || continue
        allowed "$folder" "$used" ||
            fail "src/$relative: $folder links $library, which is $used's"
    done
done < <(find "$src" -mindepth 2 -name CMakeLists.txt -print0 | sort -z)

# tsort names the units of each loop on its error output.
loop=$(awk '$1 != $2' "$edges" | sort -u |
       tsort 2>&1 >/dev/null | grep -v 'input contains a loop' | sed 's/^tsort: //' |
       sort -u | tr '\n' ' ' || true)
[ -z "$loop" ] || fail "src/ has an include loop through: $loop"

if [ "$failures" -ne 0 ]; then
    order=$(for folder in "${!level[@]}"; do echo "${level[$folder]} $folder"; done | sort -n |
            awk '{ if (NR > 1 && $1 == last) printf ", %s", $2; else printf "%s%s", (NR > 1 ? " < " : ""), $2
                   last = $1 }')
    echo "$failures fault(s); the order is $order" >&2
    exit 1
fi
echo "src/ includes and links point down only, and no include runs in a loop"
