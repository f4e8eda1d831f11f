"""The licence of everything the exe carries, in the zip and in the folder
the installer (--windows-installer) installs into a fresh prefix: each file
that the build tree's windows-licences.txt names (written from the one list
of cmake/WindowsRelease.cmake, one PART<tab>NAME=PATH a line), under its
name, byte for byte its source."""

import zipfile
from pathlib import Path, PureWindowsPath

import pytest

import desktop_driver as ds
import wine_session

INSTALL_FOLDER = PureWindowsPath(r"C:\qot2009")
# An install decompresses about 20 MB under Wine: 16 s idle.
INSTALL_SECONDS = 240


@pytest.fixture(scope="module")
def tree(windows_installer):
    """The installer's build tree, which holds the zip and the list."""
    return windows_installer.parent


@pytest.fixture(scope="module")
def licences(tree):
    """{name in the release: (the part of the exe it is the licence of, its source's bytes)}."""
    table = tree / "windows-licences.txt"
    if not table.is_file():
        pytest.fail(f"{table} is missing (configure the windows preset again)", pytrace=False)
    found = {}
    for line in table.read_text(encoding="utf-8").splitlines():
        part, _, member = line.partition("\t")
        name, _, path = member.partition("=")
        assert part and name and path, f"not PART<tab>NAME=PATH in {table}: {line!r}"
        found[name] = (part, Path(path).read_bytes())
    assert found, f"{table} names no licence"
    return found


@pytest.fixture(scope="module")
def zip_files(tree):
    """The zip beside the installer: {member name: bytes}."""
    version = ds.cache_value(tree, "CMAKE_PROJECT_VERSION")
    path = tree / f"qot2009-{version}-win64.zip"
    if not path.is_file():
        pytest.fail(f"{path} is missing (build the windows-zip preset first)", pytrace=False)
    with zipfile.ZipFile(path) as archive:
        return {name: archive.read(name) for name in archive.namelist()}


@pytest.fixture(scope="module")
def installed_files(desktop, windows_installer):
    """The installer run silently into INSTALL_FOLDER of a fresh prefix on
    the suite's display: every file it put there, {name with "/": bytes}."""
    wine = wine_session.Wine(desktop.session, desktop.server, folder="licences-prefix",
                             overrides=("winemenubuilder.exe=d",))
    try:
        wine.run(str(windows_installer), "/S", f"/D={INSTALL_FOLDER}", seconds=INSTALL_SECONDS)
        root = wine.prefix.joinpath("drive_c", *INSTALL_FOLDER.parts[1:])
        return {path.relative_to(root).as_posix(): path.read_bytes() for path in root.rglob("*") if path.is_file()}
    finally:
        wine.close()


@pytest.mark.parametrize("release", ["zip_files", "installed_files"], ids=["the zip", "the installed folder"])
def test_release_holds_the_licence_of_everything_the_exe_carries(release, licences, request):
    files = request.getfixturevalue(release)
    missing = [f"{name} ({part})" for name, (part, _) in licences.items() if name not in files]
    differing = [f"{name} ({part})" for name, (part, source) in licences.items()
                 if name in files and files[name] != source]
    assert (missing, differing) == ([], []), \
        f"{request.node.callspec.id} lacks the licences {missing}; these differ from their sources: {differing}"
