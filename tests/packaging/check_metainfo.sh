#!/usr/bin/env bash
# The AppStream metadata: valid for appstreamcli with no issue above pedantic
# (--strict fails on infos and warnings too), naming the application id and
# launching the desktop entry of that id, with Russian texts beside the
# English defaults, and the project's version as the newest release.
#
#   bash check_metainfo.sh METAINFO_FILE APP_ID VERSION
set -euo pipefail
export LC_ALL=C # byte-wise: sorting, and Cyrillic found by its UTF-8 lead bytes
file=$1 id=$2 version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ "$(basename "$file")" = "$id.metainfo.xml" ] || fail "file name $(basename "$file"), expected $id.metainfo.xml"
appstreamcli validate --no-net --strict "$file" || fail "appstreamcli validate --no-net --strict rejects the file"

# One element per line in the file; each row: a line that must be present.
while IFS= read -r line; do
    grep -qF -- "$line" "$file" || fail "missing: $line"
done <<TABLE
<component type="desktop-application">
<id>$id</id>
<launchable type="desktop-id">$id.desktop</launchable>
<project_license>MIT</project_license>
<metadata_license>CC0-1.0</metadata_license>
<binary>qot2009</binary>
<content_rating type="oars-1.1"/>
TABLE

# Releases are listed newest first.
newest=$(grep -m1 -o '<release [^>]*' "$file" || true)
grep -Fq "version=\"$version\"" <<<"$newest" || fail "newest release is '$newest', expected version $version"
grep -Eq 'date="[0-9]{4}-[0-9]{2}-[0-9]{2}"' <<<"$newest" || fail "newest release has no date"

for element in name summary developer_name; do
    grep -Eq "<$element xml:lang=\"ru\">.*"$'[\xd0-\xd3][\x80-\xbf]' "$file" || fail "no Russian <$element>"
done
grep -Eq '<p xml:lang="ru">' "$file" || fail "no Russian description"

[ "$failures" -eq 0 ] && echo "PASS: $file"
exit $((failures > 0))
