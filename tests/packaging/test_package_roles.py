"""The Debian packages a user gets who only builds and runs the program, or
only builds its package: the roles that scripts/run.sh, scripts/screenshot.sh
and the README's package section pass to scripts/install-deps.sh, with all
that apt brings along for them, hold none of the test, sanitizer and
benchmark toolchains, and every package those roles name is one apt knows.
Reads apt's package lists only; installs nothing."""

import re

import pytest

import packaging_steps as steps

# Only the test command installs these.
TEST_ONLY = ["valgrind", "clang", "strace", "faketime", "libgmp-dev", "libbenchmark-dev"]

# A command line "bash [path/]install-deps.sh ROLE... [<input]", not commented out.
INSTALL_DEPS_LINE = re.compile(r'^[^#]*bash "?[^ ]*install-deps\.sh"?((?: [a-z-]+)*) *(?:<.*)?$')


def roles_of(text):
    """The roles that TEXT's first install-deps.sh command line names ([]
    when it names none: every role), or None when it has no such line."""
    for line in text.splitlines():
        found = INSTALL_DEPS_LINE.match(line)
        if found:
            return found.group(1).split()
    return None


@pytest.mark.parametrize("text, roles", [
    ('bash "$root/scripts/install-deps.sh" build run headless </dev/null', ["build", "run", "headless"]),
    ("    bash scripts/install-deps.sh build packaging", ["build", "packaging"]),
    ("bash scripts/install-deps.sh", []),
    ("`bash scripts/install-deps.sh ROLE...` installs them\nbash scripts/install-deps.sh run", ["run"]),
    ("# bash scripts/install-deps.sh build\nbash scripts/install-deps.sh run bench", ["run", "bench"]),
    ("bash scripts/test.sh", None),
])
def test_roles_read_from_a_command_line(text, roles):
    assert roles_of(text) == roles


def closure(install_deps, roles):
    """The roles' packages, and the set of them and, recursively, all they
    depend on that apt knows."""
    packages = steps.output_of(["bash", install_deps, "--list", *roles]).split()
    tree = steps.output_of(["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
                            "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *packages])
    return packages, {line for line in tree.splitlines() if line and not line.startswith(" ")}


@pytest.mark.parametrize("command_file", ["scripts/run.sh", "scripts/screenshot.sh", "README.md"])
def test_command_installs_no_test_toolchain(source_dir, command_file):
    text = (source_dir / command_file).read_text(encoding="utf-8")
    assert "install-deps.sh" in text, f"{command_file} calls install-deps.sh no more"
    roles = roles_of(text)
    assert roles is not None, f"{command_file} names install-deps.sh on no command line"
    assert roles, f"{command_file} installs every role"
    packages, got = closure(source_dir / "scripts" / "install-deps.sh", roles)
    # apt-cache leaves out a name it does not know, as long as it knows another.
    unknown = [package for package in packages if package not in got]
    assert not unknown, \
        f"{command_file} installs {' '.join(roles)}, which name packages apt does not know: {unknown}"
    brought = [package for package in TEST_ONLY if package in got]
    assert not brought, f"{command_file} installs {' '.join(roles)}, which brings {' '.join(brought)}"
    print(f"{command_file}: {' '.join(roles)}, {len(got)} packages with their dependencies")


def test_unknown_role_is_refused(source_dir):
    done = steps.run(["bash", source_dir / "scripts" / "install-deps.sh", "--list", "no-such-role"], check=False)
    assert done.returncode != 0, f"install-deps.sh accepts an unknown role:\n{done.stdout}"


def test_every_role_names_packages_this_release_knows(source_dir):
    """Every package of every role is one this release's apt knows, but for
    those marked as ones a release may lack ("name?")."""
    names = []
    for line in (source_dir / "scripts" / "debian-packages.txt").read_text(encoding="utf-8").splitlines():
        entry = line.split("#", 1)[0].strip()
        if entry and not entry.startswith("[") and not entry.startswith("locale:") and not entry.endswith("?"):
            names.append(entry)
    assert names, "debian-packages.txt names no package"
    tree = steps.output_of(["apt-cache", "depends", "--no-recommends", "--no-suggests", "--no-conflicts",
                            "--no-breaks", "--no-replaces", "--no-enhances", *names])
    known = {line for line in tree.splitlines() if line and not line.startswith(" ")}
    unknown = sorted(set(names) - known)
    assert not unknown, f"roles name packages this release does not have (mark them \"name?\"): {unknown}"
