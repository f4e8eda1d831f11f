#!/usr/bin/env bash
# The AppStream metadata: valid for appstreamcli with no issue above pedantic
# (--strict fails on infos and warnings too), naming the application id and
# launching the desktop entry of that id, with Russian texts beside the
# English defaults, a homepage, the developer, and the project's version as
# the newest release.
#
# The developer is written as AppStream 1.0 wants it (Debian 13):
# <developer id="..."><name>...</name></developer>; 1.0 calls <developer_name>
# deprecated. AppStream 0.16 (Debian 12) knows only <developer_name> and calls
# <developer> an unknown tag, so no one form passes --strict on both. Before
# 1.0 the file is validated as 0.16 reads it: a copy in which each <name> of
# the <developer> block is a <developer_name>, everything else as it is.
#
#   bash check_metainfo.sh METAINFO_FILE APP_ID VERSION
set -euo pipefail
export LC_ALL=C # byte-wise: sorting, and Cyrillic found by its UTF-8 lead bytes
file=$1 id=$2 version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ "$(basename "$file")" = "$id.metainfo.xml" ] || fail "file name $(basename "$file"), expected $id.metainfo.xml"
as_version=$(appstreamcli --version | sed -n 's/^AppStream version: *//p')
validated=$file
if [ "${as_version%%.*}" -lt 1 ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    validated=$scratch/$(basename "$file")
    awk '/<developer id="[^"]*">/ { inside = 1; next }
         inside && /<\/developer>/ { inside = 0; next }
         inside { sub(/<name/, "<developer_name"); sub(/<\/name>/, "</developer_name>"); sub(/^  /, "") }
         { print }' "$file" >"$validated"
    echo "AppStream $as_version: validating the developer as <developer_name>"
fi
appstreamcli validate --no-net --strict "$validated" ||
    fail "appstreamcli $as_version validate --no-net --strict rejects the file"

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
<url type="homepage">https://
<developer id="
TABLE

# Releases are listed newest first.
newest=$(grep -m1 -o '<release [^>]*' "$file" || true)
grep -Fq "version=\"$version\"" <<<"$newest" || fail "newest release is '$newest', expected version $version"
grep -Eq 'date="[0-9]{4}-[0-9]{2}-[0-9]{2}"' <<<"$newest" || fail "newest release has no date"

russian() { grep -Eq "<$1 xml:lang=\"ru\">.*"$'[\xd0-\xd3][\x80-\xbf]'; }
for element in name summary; do
    russian "$element" <"$file" || fail "no Russian <$element>"
done
sed -n '/<developer id=/,/<\/developer>/p' "$file" | russian name || fail "no Russian name of the developer"
grep -Eq '<p xml:lang="ru">' "$file" || fail "no Russian description"

[ "$failures" -eq 0 ] && echo "PASS: $file"
exit $((failures > 0))
