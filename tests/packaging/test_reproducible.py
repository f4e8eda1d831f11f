"""The package is reproducible: README's package section, run twice on copies
of the source tree in two different folders, at two different times and
with SOURCE_DATE_EPOCH unset, gives bit-identical .deb files. The build
trees and anything else under build/ are left out of the copies."""

import difflib
import filecmp
import hashlib
import os
import shutil
import time

import pytest

import packaging_steps as steps

# README's package section, without installing the build packages first or
# the package afterwards.
PACKAGE_SECTION = [["cmake", "--preset", "release"], ["cmake", "--build", "--preset", "package"]]


def touch_all(root):
    """Gives every file and folder under ROOT the present time, as a later
    checkout's would have."""
    for folder, _, files in os.walk(root):
        for name in [folder, *(os.path.join(folder, f) for f in files)]:
            os.utime(name)


def build_package(source_dir, scratch, name, deb_name, touch):
    """README's package section in a copy of the source tree, SCRATCH/NAME."""
    copy = scratch / name
    steps.copy_source(source_dir, copy)
    if touch:
        touch_all(copy)
    env = steps.without("SOURCE_DATE_EPOCH")
    for number, command in enumerate(PACKAGE_SECTION):
        steps.run(command, cwd=copy, env=env, log=scratch / f"{name}.{number + 1}.log")
    deb = copy / "build" / "release" / deb_name
    assert deb.is_file(), f"{copy} wrote no {deb_name}"
    return deb


def differences(scratch, debs):
    """What differs between the two packages: their member lists, and the
    checksums of their extracted files."""
    listings, sums = [], []
    for name, deb in debs.items():
        listings.append(steps.output_of(["dpkg-deb", "--contents", deb]).splitlines())
        extracted = steps.fresh_dir(scratch / f"{name}.x")
        steps.run(["dpkg-deb", "--raw-extract", deb, extracted])
        sums.append([f"{hashlib.sha256(path.read_bytes()).hexdigest()}  {path.relative_to(extracted)}"
                     for path in sorted(extracted.rglob("*")) if path.is_file()])
    names = list(debs)
    report = list(difflib.unified_diff(*listings, *names, lineterm=""))
    sum_diff = list(difflib.unified_diff(*sums, *names, lineterm=""))
    report += sum_diff or ["(the same files with the same contents and metadata; the archives differ)"]
    return "\n".join(report)


def test_two_builds_are_bit_identical(source_dir, build_dir, version):
    scratch = steps.scratch_dir(build_dir, "reproducible")
    deb_name = steps.deb_name(version)
    first = build_package(source_dir, scratch, "first", deb_name, touch=False)
    time.sleep(1)
    second = build_package(source_dir, scratch, "second", deb_name, touch=True)
    if not filecmp.cmp(first, second, shallow=False):
        pytest.fail(f"the two builds of {deb_name} differ:\n"
                    f"{differences(scratch, {'first': first, 'second': second})}", pytrace=False)
    print(f"{deb_name} from {first.parent} and {second.parent} is bit-identical "
          f"({hashlib.sha256(first.read_bytes()).hexdigest()[:16]}…)")
    shutil.rmtree(scratch / "first")
    shutil.rmtree(scratch / "second")
