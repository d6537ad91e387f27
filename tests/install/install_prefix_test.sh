#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: every file in its place, and the installed program
# answers on the command line and opens a page offscreen, its web engine found from there.
set -euo pipefail
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$SOURCE_DIR/scripts/env.sh"

prefix="$work/prefix"
cmake --install "$BUILD_DIR" --prefix "$prefix" >/dev/null
share="$prefix/share"
expected=("$prefix/bin/vantrel" "$share/applications/$APP_ID.desktop"
  "$share/metainfo/$APP_ID.metainfo.xml" "$share/icons/hicolor/scalable/apps/$APP_ID.svg")
for size in $ICON_SIZES; do expected+=("$share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"); done
for f in "${expected[@]}"; do [ -s "$f" ] || fail "$f is not installed"; done
[ -x "$prefix/bin/vantrel" ] || fail "the program is not executable"
# A PNG's width and height stand in bytes 16 to 23; each must match its theme folder.
for size in $ICON_SIZES; do
  read -r -a b < <(od -An -tu1 -j16 -N8 "$share/icons/hicolor/${size}x${size}/apps/$APP_ID.png")
  width=$(((b[0] << 24) + (b[1] << 16) + (b[2] << 8) + b[3]))
  height=$(((b[4] << 24) + (b[5] << 16) + (b[6] << 8) + b[7]))
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "icon ${size}x${size} is ${width}x${height}"
done
appstreamcli validate-tree --no-net "$prefix" >/dev/null || fail "appstreamcli validate-tree"

# The command line, without a display: nothing here may need one.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
  XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/run"
# A runtime folder of its own: a Vantrel the user runs meanwhile would otherwise take the page.
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/vantrel" "$@"; }
[ "$(run --version)" = "vantrel $VERSION" ] || fail "--version"
help=$(run --help)
[[ "$help" == "Usage: vantrel [options] [address...]"* ]] || fail "--help: $help"
[[ "$help" == *"opens in a tab of its own"* ]] || fail "--help names no tabs: $help"

# The window, offscreen, on a local page, with the browser's log on.
printf '<html><head><title>t</title></head><body>installed</body></html>' >"$work/page.html"
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="vantrel.browser.debug=true" \
  "$prefix/bin/vantrel" "file://$work/page.html" >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 600); do
  grep -q "load done: file://$work/page.html" "$work/log" && break
  kill -0 "$pid" 2>/dev/null || fail "the installed program ended: $(cat "$work/log")"
  sleep 0.1
done
grep -q "load done: file://$work/page.html" "$work/log" || fail "no page loaded: $(cat "$work/log")"
echo "install into $prefix OK"
