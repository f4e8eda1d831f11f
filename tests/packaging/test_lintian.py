"""Debian's own checks on the package: lintian finds no error and no warning
in the .deb that the build tree makes (tags of lower severity, infos and
pedantic ones, are printed and allowed)."""

import re
from pathlib import Path

import pytest

import packaging_steps as steps

# What lintian says on stderr when run as root; its verdict is its tags.
AS_ROOT = "running with root privileges is not recommended"


@pytest.fixture(scope="module")
def lintian(build_dir, version):
    """The .deb and lintian's run on it."""
    deb = steps.build_deb(build_dir, build_dir / "tests" / "packaging" / "lintian", version)
    release = re.search(r'^PRETTY_NAME="?(.*?)"?$', Path("/etc/os-release").read_text(encoding="utf-8"), re.M)
    print(f"{steps.output_of(['lintian', '--version'])}, on {release.group(1) if release else 'an unknown system'}")
    done = steps.run(["lintian", "--display-level", ">=pedantic", deb], check=False)
    print(done.stdout)  # the tags, shown when a test fails
    return deb, done


def test_no_error_or_warning(lintian):
    deb, done = lintian
    serious = [line for line in done.stdout.splitlines() if re.match(r"[EW]: ", line)]
    assert not serious, f"lintian reports errors or warnings on {deb.name}:\n" + "\n".join(serious)


def test_lintian_ran(lintian):
    _, done = lintian
    other = [line for line in done.stderr.splitlines() if AS_ROOT not in line]
    assert not other, f"lintian did not run:\n{done.stderr}"
