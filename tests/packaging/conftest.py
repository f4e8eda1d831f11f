"""What the packaging tests are given besides the trees: the application id
and the version, both as the top CMakeLists.txt sets them, the folder of the
files a desktop installs (pkg/) and the list of every installed file."""

import re

import pytest

import packaging_steps as steps


def top_cmake_value(source_dir, pattern, what):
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
    return source_dir / "pkg"


@pytest.fixture(scope="session")
def installed_files(source_dir):
    """Every file the program installs, relative to the prefix."""
    return steps.listed_files(source_dir / "tests" / "packaging" / "installed-files.txt")
