#!/usr/bin/env bash
# Installs the Debian packages of the given roles (debian-packages.txt) that
# are missing; with no role, those of every role. Uses sudo only when not
# already root.
#
#   bash scripts/install-deps.sh [ROLE...]     e.g. build run headless
#   bash scripts/install-deps.sh --list [ROLE...]   print the packages only
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
list="$here/debian-packages.txt"

list_only=0
if [ "${1:-}" = --list ]; then
    list_only=1
    shift
fi

# "role package" for every package line, comments and blanks dropped.
entries() {
    awk '
        { sub(/#.*/, ""); gsub(/[[:space:]]/, "") }
        /^\[[a-z-]+\]$/ { role = substr($0, 2, length($0) - 2); next }
        $0 != "" { if (role == "") { print "package outside a role: " $0 > "/dev/stderr"; exit 1 } print role, $0 }
    ' "$list"
}

mapfile -t known < <(entries | awk '!seen[$1]++ { print $1 }')
roles=("$@")
[ ${#roles[@]} -gt 0 ] || roles=("${known[@]}")
# In the shell itself: `printf | grep -q` under pipefail fails now and then,
# when grep has matched and gone before printf has written everything.
is_known() {
    local name
    for name in "${known[@]}"; do
        [ "$name" = "$1" ] && return 0
    done
    return 1
}
for role in "${roles[@]}"; do
    is_known "$role" || {
        echo "install-deps: unknown role '$role' (roles: ${known[*]})" >&2
        exit 2
    }
done

mapfile -t selected < <(entries | awk -v roles=" ${roles[*]} " 'index(roles, " " $1 " ") && !seen[$2]++ { print $2 }')
wanted=() optional=() locales=()
for entry in "${selected[@]}"; do
    case $entry in
    locale:*) locales+=("${entry#locale:}") ;;
    *\?) optional+=("${entry%\?}") ;;
    *) wanted+=("$entry") ;;
    esac
done
if [ "$list_only" = 1 ]; then
    printf '%s\n' "${wanted[@]}" "${optional[@]}"
    exit 0
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}
missing=() missing_optional=()
for pkg in "${wanted[@]}"; do
    installed "$pkg" || missing+=("$pkg")
done
for pkg in "${optional[@]}"; do
    installed "$pkg" || missing_optional+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_optional[@]} -gt 0 ]; then
    "${as_root[@]}" apt-get update -qq
    # A package this release may lack: installed only where apt has a version of it.
    for pkg in "${missing_optional[@]}"; do
        candidate=$(apt-cache policy "$pkg" 2>/dev/null | sed -n 's/^ *Candidate: //p')
        if [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; then
            missing+=("$pkg")
        else
            echo "install-deps: $pkg is not in this release's archive; passed over"
        fi
    done
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing (${roles[*]}): ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# Locales the roles start programs in: generated once, from the locales
# package's sources, when locale -a does not list them (as "ru_RU.utf8").
for name in "${locales[@]}"; do
    normal=$(sed -e 's/\.UTF-8$/.utf8/I' <<<"$name")
    grep -qixF -- "$normal" < <(locale -a 2>/dev/null) && continue # no pipe: see is_known
    echo "Generating the locale $name"
    "${as_root[@]}" localedef -i "${name%%.*}" -c -f UTF-8 -A /usr/share/locale/locale.alias "$name"
done
