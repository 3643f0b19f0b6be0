#!/usr/bin/env bash
# The files a desktop installs: the AppStream metainfo and the desktop entry pass their
# validators, the icon is the one the entry names, and the manual page lists exactly the
# options of the README's table.
set -euo pipefail
src=${1:?usage: check-desktop-files.sh SOURCE_DIR}
pkg=$src/packaging
fail() { echo "FAIL: $*"; exit 1; }

appstreamcli validate --no-net "$pkg/org.zorvik.Zorvik.metainfo.xml" || fail "metainfo"
desktop-file-validate "$pkg/org.zorvik.Zorvik.desktop" || fail "desktop entry"
icon=$(sed -n 's/^Icon=//p' "$pkg/org.zorvik.Zorvik.desktop")
[ -f "$pkg/$icon.svg" ] || fail "the desktop entry's icon $icon.svg is missing"
grep -q "<launchable type=\"desktop-id\">org.zorvik.Zorvik.desktop</launchable>" \
    "$pkg/org.zorvik.Zorvik.metainfo.xml" || fail "metainfo does not launch the desktop entry"

# Options: the README's table rows start with "| `-"; the manual page writes them \fB\-x\fR.
readme=$(grep '^| `-' "$src/README.md" | grep -o '`--*[a-z]*' | tr -d '`' | sort -u)
man=$(grep -o '\\fB\(\\-\)\+[a-z]*' "$src/docs/zorvik.1" | sed 's/\\fB//; s/\\-/-/g' | sort -u)
[ -n "$readme" ] || fail "no options found in the README"
if [ "$readme" != "$man" ]; then
    echo "README options: $(echo $readme)"
    echo "manual page options: $(echo $man)"
    fail "the manual page and the README's option table differ"
fi
echo "desktop entry, icon, metainfo and manual page are consistent"
