#!/usr/bin/env bash
# `cpack -G DEB`: the package holds the program and its desktop files under /usr, depends on the
# web engine with its helper program, and the program unpacked from it starts.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$BUILD_DIR" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack"
}
deb=$(ls "$work"/vantrel_"$VERSION"_*.deb)
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
expected=(./usr/bin/vantrel "./usr/share/applications/$APP_ID.desktop"
  "./usr/share/metainfo/$APP_ID.metainfo.xml" "./usr/share/icons/hicolor/scalable/apps/$APP_ID.svg")
for size in $ICON_SIZES; do expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"); done
for f in "${expected[@]}"; do grep -qxF "$f" "$work/contents" || fail "$f is not in the package"; done
# Only what the program needs: nothing of the tests, tools or benchmarks.
[ "$(grep -c '^\./usr/bin/.' "$work/contents")" = 1 ] || fail "other programs in the package"

depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6webenginewidgets6 libqt6webenginecore6-bin libcurl4; do
  [[ ", $depends" == *", $p"* ]] || fail "Depends lacks $p: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = vantrel ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "package version"

dpkg-deb -x "$deb" "$work/root"
[ "$(env -u DISPLAY "$work/root/usr/bin/vantrel" --version)" = "vantrel $VERSION" ] ||
  fail "the packaged program does not start"
echo "package $deb OK"
