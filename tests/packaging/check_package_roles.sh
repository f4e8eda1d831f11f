#!/usr/bin/env bash
# The Debian packages a user gets who only builds and runs the program, or
# only builds its package: the roles that scripts/run.sh, scripts/screenshot.sh
# and the README's package section pass to scripts/install-deps.sh, with all
# that apt brings along for them, hold none of the test, sanitizer and
# benchmark toolchains. Reads apt's package lists only; installs nothing.
#
#   bash check_package_roles.sh SOURCE_DIR
set -euo pipefail
src=$1
deps="$src/scripts/install-deps.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Only the test command installs these.
TEST_ONLY=(valgrind clang strace faketime libgmp-dev libbenchmark-dev)

# roles_of FILE: the roles FILE's first "bash .../install-deps.sh ROLE..."
# command line names (nothing when it names none: every role).
roles_of() {
    sed -n 's/^[^#]*bash "\{0,1\}[^ ]*install-deps\.sh"\{0,1\}\(\( [a-z-][a-z-]*\)*\) *\(<.*\)\{0,1\}$/\1/p' "$1" |
        head -n 1
}

# closure ROLE...: the roles' packages and, recursively, all they depend on.
closure() {
    local pkgs
    pkgs=$(bash "$deps" --list "$@") || return 1
    # shellcheck disable=SC2086
    apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances $pkgs | grep -v '^ ' | sort -u
}

for file in scripts/run.sh scripts/screenshot.sh README.md; do
    if ! grep -q 'install-deps\.sh' "$src/$file"; then
        fail "$file calls install-deps.sh no more"
        continue
    fi
    roles=$(roles_of "$src/$file")
    if [ -z "$roles" ]; then
        fail "$file installs every role"
        continue
    fi
    # shellcheck disable=SC2086
    got=$(closure $roles) || { fail "$file: install-deps.sh --list$roles failed"; continue; }
    for pkg in "${TEST_ONLY[@]}"; do
        if grep -qx "$pkg" <<<"$got"; then
            fail "$file installs$roles, which brings $pkg"
        fi
    done
    echo "$file:$roles, $(wc -l <<<"$got") packages with their dependencies"
done

if bash "$deps" --list no-such-role >/dev/null 2>&1; then
    fail "install-deps.sh accepts an unknown role"
fi

if ((failures > 0)); then
    exit 1
fi
echo "PASS: no command short of the test command installs ${TEST_ONLY[*]}"
