"""The Debian package made from the build tree: its control fields, the
Depends that dpkg-shlibdeps finds and the ones it cannot see, a description
in English and Russian, and exactly the files of installed-files.txt under
/usr, owned by root."""

import re

import pytest

import packaging_steps as steps


@pytest.fixture(scope="module")
def deb(build_dir, version):
    deb = steps.build_deb(build_dir, build_dir / "tests" / "packaging" / "deb", version)
    print(steps.output_of(["dpkg-deb", "--info", deb]))  # shown when a test fails
    return deb


def field(deb, name):
    return steps.output_of(["dpkg-deb", "--field", deb, name])


@pytest.fixture(scope="module")
def contents(deb):
    """(permissions, owner, path) of every member: dpkg-deb --contents lists
    "perms owner/group size date time ./path[ -> target]"."""
    members = []
    for line in steps.output_of(["dpkg-deb", "--contents", deb]).splitlines():
        perms, owner, _size, _date, _time, path = line.split(None, 5)
        members.append((perms, owner, path.split(" -> ")[0]))
    return members


@pytest.mark.parametrize("name, want", [
    ("Package", "qot2009"),
    ("Version", "{version}"),
    ("Architecture", "{arch}"),
    ("Section", "math"),
])
def test_control_field(deb, version, name, want):
    want = want.format(version=version, arch=steps.architecture())
    got = field(deb, name)
    assert got == want, f"{name}: {got!r}, expected {want!r}"


def test_has_maintainer(deb):
    assert field(deb, "Maintainer"), "no Maintainer"


@pytest.mark.parametrize("package", [
    # Loaded at run time, so dpkg-shlibdeps cannot see them.
    "fonts-liberation2", "qt6-translations-l10n",
    # Linked, found by dpkg-shlibdeps.
    "libqt6widgets6", "libqt6gui6", "libc6",
])
def test_depends_on(deb, package):
    # One name an entry: versions and alternatives dropped.
    depends = [re.sub(r"\s", "", re.sub(r"\(.*\)", "", item).split("|")[0])
               for item in field(deb, "Depends").split(",")]
    assert package in depends, f"Depends lacks {package}: {depends}"


def test_description_in_english_and_russian(deb):
    description = field(deb, "Description")
    summary = description.splitlines()[0] if description else ""
    assert re.search("[A-Za-z]", summary), f"the summary line {summary!r} is not in English"
    assert steps.russian(description), "the description has no Russian text"


def test_ships_exactly_the_listed_files_under_usr(contents, installed_files):
    shipped = {path.removeprefix("./usr/") for perms, _, path in contents if not perms.startswith("d")}
    missing = sorted(installed_files - shipped)
    unexpected = sorted(shipped - installed_files)
    assert not missing, f"not in the package: {['/usr/' + path for path in missing]}"
    assert not unexpected, f"in the package but not expected: {unexpected}"


def test_members_owned_by_root(contents):
    wrong = [f"{path} owned by {owner}" for _, owner, path in contents if owner != "root/root"]
    assert not wrong, "; ".join(wrong)


def test_program_mode(contents):
    modes = [perms for perms, _, path in contents if path == "./usr/bin/qot2009"]
    assert modes == ["-rwxr-xr-x"], f"/usr/bin/qot2009 is {modes or 'missing'}, expected -rwxr-xr-x"
