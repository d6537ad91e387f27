#!/usr/bin/env bash
# Fails when a folder of src/ reaches a folder above it: by an #include in a header or source, or
# by naming its library in its CMakeLists.txt. Folders of the same level must not reach each other.
#   check_layers.sh <src-folder>
set -euo pipefail
src=${1:?usage: check_layers.sh <src-folder>}

# Lowest first. Every folder of src/ needs its level here, a new one too.
declare -A level=([text]=0 [http]=1 [pictures]=2 [download]=3 [picking]=3 [app]=4)

# The folder a library name belongs to: vantrel_app_core is app's.
library_folder() {
    local name=${1#vantrel_}
    for folder in "${!level[@]}"; do
        if [ "$name" = "$folder" ] || [ "${name#"$folder"_}" != "$name" ]; then
            echo "$folder"
            return
        fi
    done
}

# May a file in folder $1 use folder $2?
allowed() {
    [ "$1" = "$2" ] || [ "${level[$2]}" -lt "${level[$1]}" ]
}

failures=0
fail() {
    echo "$1" >&2
    failures=$((failures + 1))
}

for dir in "$src"/*/; do
    folder=$(basename "$dir")
    if [ -z "${level[$folder]+set}" ]; then
        fail "src/$folder has no level in $0"
        continue
    fi
    while IFS= read -r -d '' file; do
        relative=${file#"$src"/}
        line=0
        while IFS= read -r text; do
            line=$((line + 1))
            [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^/\"\>]+)/ ]] || continue
            used=${BASH_REMATCH[1]}
            [ -n "${level[$used]+set}" ] || continue
            allowed "$folder" "$used" ||
                fail "src/$relative:$line: $folder includes from $used: $text"
        done < "$file"
    done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

    if [ -f "$dir/CMakeLists.txt" ]; then
        for library in $(grep -v '^[[:space:]]*#' "$dir/CMakeLists.txt" | grep -o 'vantrel_[a-z_]*' |
                         sort -u); do
            used=$(library_folder "$library")
            [ -n "$used" ] || continue
            allowed "$folder" "$used" ||
                fail "src/$folder/CMakeLists.txt: $folder links $library, which is $used's"
        done
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures use(s) of a folder above; the order is text < http < pictures <" \
         "download, picking < app" >&2
    exit 1
fi
echo "src/ includes and links point down only"
