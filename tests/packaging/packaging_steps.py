"""The steps the packaging tests share: running a tool and failing with what
it printed, a fresh scratch folder, a copy of the source tree, installing a
build tree, building the .deb, the list of installed files, two builds of a
file compared to the bit, and telling Russian text apart. The Windows
release's checks (tests/wine/test_release.py) share them too."""

import difflib
import filecmp
import hashlib
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

# A letter of the Cyrillic block, U+0400..U+04FF.
CYRILLIC = re.compile("[\u0400-\u04ff]")


def russian(text):
    return CYRILLIC.search(text) is not None


def run(command, *, cwd=None, env=None, log=None, check=True):
    """Runs COMMAND (a list) in ENV (this process's environment unless
    given) and returns its CompletedProcess, text decoded as UTF-8. The
    tools speak untranslated (LC_ALL=C.UTF-8): their messages are matched in
    English. With LOG (a path) stdout and stderr go together into that file.
    With CHECK a non-zero exit fails the test, showing the output (the last
    lines of LOG)."""
    command = [str(part) for part in command]
    env = dict(os.environ if env is None else env, LC_ALL="C.UTF-8")
    if log is None:
        done = subprocess.run(command, cwd=cwd, env=env, capture_output=True,
                              encoding="utf-8", errors="replace", stdin=subprocess.DEVNULL)
        output = done.stdout + done.stderr
    else:
        with open(log, "w", encoding="utf-8") as out:
            done = subprocess.run(command, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL)
        output = "\n".join(Path(log).read_text(encoding="utf-8", errors="replace").splitlines()[-30:])
    if check and done.returncode != 0:
        pytest.fail(f"{' '.join(command)} exited with {done.returncode}"
                    f"{f' (log: {log})' if log else ''}:\n{output}", pytrace=False)
    return done


def output_of(command, **options):
    """The standard output of COMMAND, which must succeed, without its last newline."""
    return run(command, **options).stdout.rstrip("\n")


def without(*names):
    """This process's environment less NAMES."""
    return {key: value for key, value in os.environ.items() if key not in names}


def fresh_dir(path):
    """PATH, emptied or made."""
    path = Path(path)
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path


def scratch_dir(build_dir, name):
    """The test's own scratch folder NAME in the build tree's packaging
    folder, new and empty; left in place afterwards for a look."""
    return fresh_dir(build_dir / "tests" / "packaging" / name)


def copy_source(source_dir, copy):
    """The source tree at COPY, without its build trees and Git data."""
    def left_out(folder, names):
        return {"build", ".git"} & set(names) if folder == os.fspath(source_dir) else set()
    shutil.copytree(source_dir, copy, symlinks=True, ignore=left_out)


def listed_files(path):
    """The set of paths a file list names: one a line, "#" starts a comment."""
    lines = (line.partition("#")[0].strip() for line in Path(path).read_text(encoding="utf-8").splitlines())
    return {line for line in lines if line}


def install_tree(build_dir, prefix):
    """Installs the build tree into PREFIX, a new folder; its log is PREFIX.log."""
    prefix = fresh_dir(prefix)
    run(["cmake", "--install", build_dir, "--prefix", prefix], log=prefix.with_name(prefix.name + ".log"))
    return prefix


def architecture():
    return output_of(["dpkg", "--print-architecture"])


def deb_name(version):
    return f"qot2009_{version}_{architecture()}.deb"


def build_deb(build_dir, out, version):
    """Makes the Debian package from the build tree in OUT, a new folder, and
    returns its path."""
    out = fresh_dir(out)
    run(["cpack", "--config", build_dir / "CPackConfig.cmake", "-B", out], log=out / "cpack.log")
    deb = out / deb_name(version)
    if not deb.is_file():
        pytest.fail(f"cpack wrote no {deb.name}; it wrote: {sorted(p.name for p in out.iterdir())}",
                    pytrace=False)
    return deb


def digest_lines(members):
    """"SHA-256  NAME" for each (NAME, BYTES) of MEMBERS, in their order."""
    return [f"{hashlib.sha256(data).hexdigest()}  {name}" for name, data in members]


def block_digests(path, size=65536):
    """What a file without members of its own holds, block by block: a
    difference shows where it lies."""
    data = Path(path).read_bytes()
    return [f"{len(data)} bytes", *digest_lines((f"bytes {start}..", data[start:start + size])
                                                for start in range(0, len(data), size))]


def require_identical(first, second, members):
    """Fails the test unless the files FIRST and SECOND, two builds of one
    file, are the same to the bit; the report is how MEMBERS(PATH), lines
    that say what a build holds, differs between the two. Returns the
    file's SHA-256."""
    first, second = Path(first), Path(second)
    if not filecmp.cmp(first, second, shallow=False):
        report = list(difflib.unified_diff(members(first), members(second), str(first), str(second), lineterm=""))
        report = report or ["(the same members with the same contents and metadata; the files differ)"]
        pytest.fail(f"the two builds of {first.name} differ:\n" + "\n".join(report), pytrace=False)
    return hashlib.sha256(first.read_bytes()).hexdigest()
