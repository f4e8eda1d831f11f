"""What the packaging tests are given besides the trees and the package's
facts (tests/conftest.py): the files of pkg/ named by the application id and
the list of every installed file."""

import pytest

import packaging_steps as steps


@pytest.fixture(scope="session")
def named_by_app_id(pkg_source, app_id):
    """named_by_app_id(SUFFIX, WHAT): pkg/<application id>SUFFIX, which must exist."""
    def find(suffix, what):
        path = pkg_source / f"{app_id}{suffix}"
        assert path.is_file(), f"no {what} named by the application id: {path.name} is missing"
        return path
    return find


@pytest.fixture(scope="session")
def installed_files(source_dir):
    """Every file the program installs, relative to the prefix."""
    return steps.listed_files(source_dir / "tests" / "packaging" / "installed-files.txt")
