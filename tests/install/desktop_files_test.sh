#!/usr/bin/env bash
# The launcher entry and the AppStream metadata pass their validators, and say what they must.
set -euo pipefail
desktop="$BUILD_DIR/data/$APP_ID.desktop"
metainfo="$BUILD_DIR/data/$APP_ID.metainfo.xml"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Hints are printed but do not fail: the three categories are asked for, although two of them are
# main categories.
desktop-file-validate "$desktop"
appstreamcli validate --no-net --strict "$metainfo"

for line in "Exec=vantrel %U" "Icon=$APP_ID" "Categories=Network;FileTransfer;Graphics;" \
  "Name=Vantrel" "Name[zh_CN]=" "GenericName=" "GenericName[zh_CN]=" "Comment=" "Comment[zh_CN]="; do
  grep -qF -- "$line" "$desktop" || fail "$desktop has no line $line"
done
# Web addresses stay with the user's browser.
! grep -q '^MimeType=' "$desktop" || fail "$desktop claims types"
grep -qF "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
  fail "$metainfo does not name the launcher entry"
grep -qE '<image>https?://[^<]*/demo-capture\.png</image>' "$metainfo" ||
  fail "$metainfo has no screenshot"
echo "desktop files OK"
