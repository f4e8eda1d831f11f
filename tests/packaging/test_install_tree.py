"""The build tree installed into a scratch prefix: exactly the files of
installed-files.txt, the program executable, each hicolor PNG of the size its
folder names, and the desktop entry and AppStream metadata pointing at an
installed icon, program and desktop file."""

import os
import re

import pytest
from PIL import Image, UnidentifiedImageError

import packaging_steps as steps


@pytest.fixture(scope="module")
def prefix(build_dir):
    return steps.install_tree(build_dir, build_dir / "tests" / "packaging" / "install-tree")


def test_installs_exactly_the_listed_files(prefix, installed_files):
    installed = {str(path.relative_to(prefix)) for path in prefix.rglob("*")
                 if path.is_symlink() or path.is_file()}
    missing = sorted(installed_files - installed)
    unexpected = sorted(installed - installed_files)
    assert not missing, f"not installed: {missing}"
    assert not unexpected, f"installed but not expected: {unexpected}"


def test_program_is_executable(prefix):
    assert os.access(prefix / "bin" / "qot2009", os.X_OK), "bin/qot2009 is not executable"


def png_size(path):
    """"WIDTHxHEIGHT" of a PNG file, or what else it is."""
    try:
        with Image.open(path) as image:
            return "x".join(map(str, image.size)) if image.format == "PNG" else f"a {image.format} image"
    except UnidentifiedImageError:
        return "not an image"


def test_icons_are_the_size_their_folder_names(prefix, app_id):
    icons = sorted((prefix / "share" / "icons" / "hicolor").glob("*/apps/*.png"))
    assert icons, "no hicolor PNG icon installed"
    wrong = [f"{png.relative_to(prefix)} is {png_size(png)}" for png in icons
             if png_size(png) != png.parent.parent.name]
    assert not wrong, "; ".join(wrong)
    svg = prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / f"{app_id}.svg"
    if svg.is_file():
        assert "<svg" in svg.read_text(encoding="utf-8", errors="replace"), f"{svg.relative_to(prefix)} is not an SVG"


@pytest.fixture(scope="module")
def entry(prefix, app_id, desktop_entry):
    desktop = prefix / "share" / "applications" / f"{app_id}.desktop"
    assert desktop.is_file(), f"{desktop.relative_to(prefix)} is not installed"
    return desktop_entry(desktop)


def test_desktop_entry_names_installed_icon(prefix, entry):
    icon = entry.get("Icon", "")
    icons = [path for suffix in ("png", "svg") for path in prefix.glob(f"share/icons/hicolor/*/apps/{icon}.{suffix}")]
    assert icon and icons, f"Icon={icon} names no installed icon"


def test_desktop_entry_names_installed_program(prefix, entry):
    program = entry.get("Exec", "").split(" ")[0]
    installed = bool(program) and os.access(prefix / "bin" / program, os.X_OK)
    assert installed, f"Exec={program} names no installed program"


def test_metainfo_launches_installed_desktop_entry(prefix, app_id):
    metainfo = prefix / "share" / "metainfo" / f"{app_id}.metainfo.xml"
    assert metainfo.is_file(), f"{metainfo.relative_to(prefix)} is not installed"
    found = re.search(r'<launchable type="desktop-id">(.*)</launchable>', metainfo.read_text(encoding="utf-8"))
    launchable = found.group(1) if found else ""
    installed = bool(launchable) and (prefix / "share" / "applications" / launchable).is_file()
    assert installed, f"launchable {launchable!r} is not installed"
