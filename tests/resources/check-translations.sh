#!/usr/bin/env bash
# Every user-visible text of the sources has a Japanese translation: lupdate, run on a copy of
# the catalogue, finds no text that is new to it and leaves no entry unfinished or empty.
set -euo pipefail
lupdate=${1:?usage: check-translations.sh LUPDATE SOURCE_DIR CATALOGUE}
src=${2:?}
catalogue=${3:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$catalogue" "$work/check.ts"
"$lupdate" -no-obsolete -locations none "$src" -ts "$work/check.ts" > "$work/lupdate.log" 2>&1 \
    || { cat "$work/lupdate.log"; exit 1; }
grep -E 'Found [0-9]+ source text' "$work/lupdate.log"
# Each unfinished entry, with the text it is for.
missing=$(grep -B3 -E 'type="unfinished"|<translation></translation>|<translation/>' \
    "$work/check.ts" | grep -o '<source>.*</source>' || true)
if [ -n "$missing" ]; then
    echo "Texts without a Japanese translation in $(basename "$catalogue"):"
    echo "$missing"
    exit 1
fi
echo "every text has its translation"
