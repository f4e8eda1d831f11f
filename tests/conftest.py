"""What every Python test of the project is given: the source tree, the
build tree whose program and tools it tests (--build-dir, build/ci unless
given), and the package's application id and version as the top
CMakeLists.txt sets them."""

import os
import re
import signal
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


def pytest_configure(config):
    # A termination (CTest's timeout, a user's kill) ends the run as an
    # interrupt does, so that every fixture still ends what it started.
    def interrupt(signum, frame):
        raise KeyboardInterrupt(f"signal {signum}")
    signal.signal(signal.SIGTERM, interrupt)


@pytest.fixture(scope="session")
def source_dir():
    return SOURCE_DIR


@pytest.fixture(scope="session")
def build_dir(request):
    path = Path(request.config.getoption("--build-dir")).resolve()
    if not (path / "CMakeCache.txt").is_file():
        pytest.fail(f"{path} is not a configured build tree (cmake --preset ci first)", pytrace=False)
    return path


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


def top_cmake_value(source_dir, pattern, what):
    """What the top CMakeLists.txt sets, found by PATTERN's first group."""
    found = re.search(pattern, (source_dir / "CMakeLists.txt").read_text(encoding="utf-8"))
    if not found:
        pytest.fail(f"the top CMakeLists.txt sets no {what}", pytrace=False)
    return found.group(1)


@pytest.fixture(scope="session")
def app_id(source_dir):
    return top_cmake_value(source_dir, r"set\(QOT_APP_ID\s+([^\s)]+)\)", "QOT_APP_ID")


@pytest.fixture(scope="session")
def version(source_dir):
    return top_cmake_value(source_dir, r"project\(\s*qot2009\b[^)]*?\bVERSION\s+([^\s)]+)", "project VERSION")


@pytest.fixture(scope="session")
def pkg_source(source_dir):
    """The files a desktop installs with the program."""
    return source_dir / "pkg"


@pytest.fixture(scope="session")
def sanitized(build_dir):
    """The build is a sanitizer build (the asan preset's QOT_SANITIZED)."""
    return desktop_driver.sanitized_build(build_dir)
