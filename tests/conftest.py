"""What every Python test of the project is given: the source tree, the
build tree whose program and tools it tests (--build-dir, build/ci unless
given; the Wine suite's options name the Windows build tree and what it
made), and the package's application id and version as that tree's CMake
cache holds them."""

import configparser
import os
import sys
from pathlib import Path

import pytest

SOURCE_DIR = Path(__file__).resolve().parent.parent
# The package that drives the program on a real desktop stack.
sys.path.insert(0, str(SOURCE_DIR / "tools"))
import desktop_driver  # noqa: E402


def pytest_addoption(parser):
    parser.addoption("--build-dir", default=str(SOURCE_DIR / "build" / "ci"),
                     help="the build tree whose program and tools are tested (default: build/ci)")
    parser.addoption("--windows-exe", default=str(SOURCE_DIR / "build" / "windows" / "qot2009.exe"),
                     help="the Windows build of the program, for the Wine suite (default: build/windows/qot2009.exe)")
    parser.addoption("--windows-build-dir", default=str(SOURCE_DIR / "build" / "windows"),
                     help="the Windows build tree whose release is checked (default: build/windows)")
    parser.addoption("--windows-installer", default=None,
                     help="the Windows installer, for the Wine suite (default: the one build/windows holds)")


def pytest_configure(config):
    desktop_driver.interrupt_on_sigterm()


@pytest.fixture(scope="session")
def source_dir():
    return SOURCE_DIR


def configured_tree(request, option, preset):
    """The build tree that OPTION names, which must be configured (by PRESET)."""
    path = Path(request.config.getoption(option)).resolve()
    if not (path / "CMakeCache.txt").is_file():
        pytest.fail(f"{path} is not a configured build tree (cmake --preset {preset} first)", pytrace=False)
    return path


@pytest.fixture(scope="session")
def build_dir(request):
    return configured_tree(request, "--build-dir", "ci")


@pytest.fixture(scope="session")
def windows_build(request):
    """The Windows build tree (--windows-build-dir), for the Wine suite."""
    return configured_tree(request, "--windows-build-dir", "windows")


def executable(path):
    """PATH, which must be a built executable; the test fails at set-up otherwise."""
    path = Path(path).resolve()
    if not (path.is_file() and os.access(path, os.X_OK)):
        pytest.fail(f"{path} is not an executable (build the tree first)", pytrace=False)
    return path


@pytest.fixture(scope="session")
def built(build_dir):
    """built(RELATIVE): the executable at RELATIVE in the build tree, checked."""
    return lambda relative: executable(build_dir / relative)


@pytest.fixture(scope="session")
def program(build_dir):
    """The built program."""
    return executable(build_dir / "app" / "qot2009")


def cached(build_dir, name):
    """A variable of the build tree's CMake cache; the test fails at set-up without it."""
    value = desktop_driver.cache_value(build_dir, name)
    if not value:
        pytest.fail(f"the CMake cache of {build_dir} holds no {name} (configure it again)", pytrace=False)
    return value


@pytest.fixture(scope="session")
def app_id(build_dir):
    return cached(build_dir, "QOT_APP_ID")


@pytest.fixture(scope="session")
def version(build_dir):
    return cached(build_dir, "CMAKE_PROJECT_VERSION")


@pytest.fixture(scope="session")
def pkg_source(source_dir):
    """The files a desktop installs with the program."""
    return source_dir / "pkg"


@pytest.fixture(scope="session")
def sanitized(build_dir):
    """The build is a sanitizer build (the asan preset's QOT_SANITIZED)."""
    return desktop_driver.sanitized_build(build_dir)


def read_desktop_entry(path):
    """The [Desktop Entry] group of the desktop file at PATH, its keys as
    written ("Name" and "Name[ru]" are keys of their own)."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


@pytest.fixture(scope="session")
def desktop_entry():
    """desktop_entry(PATH): the [Desktop Entry] group of a desktop file."""
    return read_desktop_entry
