"""The package is reproducible: README's package section, run twice on copies
of the source tree in two different folders, at two different times and
with SOURCE_DATE_EPOCH unset, gives bit-identical .deb files. The build
trees and anything else under build/ are left out of the copies."""

import os
import shutil
import time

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


def deb_members(scratch):
    """members(DEB) for require_identical: the package's member list, and the
    checksums of its extracted files (extracted into SCRATCH)."""
    def members(deb):
        extracted = steps.fresh_dir(scratch / f"{deb.relative_to(scratch).parts[0]}.x")
        steps.run(["dpkg-deb", "--raw-extract", deb, extracted])
        files = sorted(path for path in extracted.rglob("*") if path.is_file())
        return [*steps.output_of(["dpkg-deb", "--contents", deb]).splitlines(),
                *steps.digest_lines((str(path.relative_to(extracted)), path.read_bytes()) for path in files)]
    return members


def test_two_builds_are_bit_identical(source_dir, build_dir, version):
    scratch = steps.scratch_dir(build_dir, "reproducible")
    deb_name = steps.deb_name(version)
    first = build_package(source_dir, scratch, "first", deb_name, touch=False)
    time.sleep(1)
    second = build_package(source_dir, scratch, "second", deb_name, touch=True)
    digest = steps.require_identical(first, second, deb_members(scratch))
    print(f"{deb_name} from {first.parent} and {second.parent} is bit-identical ({digest[:16]}…)")
    shutil.rmtree(scratch / "first")
    shutil.rmtree(scratch / "second")
