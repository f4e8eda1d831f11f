#!/usr/bin/env python3
"""Checks the C++ sources against .clang-format and .clang-tidy.

    check_style.py format <clang-format> <source dir>
    check_style.py tidy <clang-tidy> <source dir> <build dir> [jobs]

format: every C++ file of the source tree is already formatted; prints the
files that are not, with the command that fixes them.
tidy: clang-tidy finds nothing in the files the build compiles, read through
the build's compile_commands.json. Both leave out generated files.
"""

import concurrent.futures
import json
import pathlib
import subprocess
import sys

# Written by tools/make_picture_rows.py; their layout is the generator's.
GENERATED = {"pictures/picture_rows.cpp"}
SUFFIXES = {".cpp", ".h"}
SKIPPED_DIRS = {"build", ".git"}


def sources(root: pathlib.Path) -> list[pathlib.Path]:
    found = []
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if relative.parts[0] in SKIPPED_DIRS or path.suffix not in SUFFIXES or not path.is_file():
            continue
        if relative.as_posix() not in GENERATED:
            found.append(path)
    return found


def check_format(clang_format: str, root: pathlib.Path) -> int:
    unformatted = []
    for path in sources(root):
        result = subprocess.run([clang_format, "--dry-run", "--Werror", "--style=file", str(path)],
                                cwd=root, capture_output=True, text=True)
        if result.returncode != 0:
            unformatted.append(path.relative_to(root).as_posix())
    if unformatted:
        print(f"{len(unformatted)} files differ from .clang-format:")
        for name in unformatted:
            print(f"  {name}")
        print(f"fix with: {clang_format} -i --style=file <file> (from the source tree)")
        return 1
    print("every C++ file matches .clang-format")
    return 0


def compiled_sources(root: pathlib.Path, build: pathlib.Path) -> list[pathlib.Path]:
    database = build / "compile_commands.json"
    if not database.is_file():
        print(f"{database} is missing; configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON")
        sys.exit(2)
    ours = set(sources(root))
    files = {pathlib.Path(entry["file"]).resolve() for entry in json.loads(database.read_text())}
    return sorted(f for f in files if f in ours)


def run_tidy(clang_tidy: str, build: pathlib.Path, path: pathlib.Path) -> tuple[pathlib.Path, int, str]:
    result = subprocess.run([clang_tidy, "-p", str(build), "--quiet", str(path)], capture_output=True, text=True)
    return path, result.returncode, result.stdout


def check_tidy(clang_tidy: str, root: pathlib.Path, build: pathlib.Path, jobs: int) -> int:
    files = compiled_sources(root, build)
    if not files:
        print("the compile database names none of the source tree's files")
        return 2
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, output in pool.map(lambda f: run_tidy(clang_tidy, build, f), files):
            if code != 0:
                failed += 1
                print(output, end="")
    if failed:
        print(f"clang-tidy found problems in {failed} of {len(files)} files")
        return 1
    print(f"clang-tidy found nothing in {len(files)} files")
    return 0


def main(argv: list[str]) -> int:
    if len(argv) >= 4 and argv[1] == "format":
        return check_format(argv[2], pathlib.Path(argv[3]).resolve())
    if len(argv) >= 5 and argv[1] == "tidy":
        jobs = int(argv[5]) if len(argv) > 5 else 4
        return check_tidy(argv[2], pathlib.Path(argv[3]).resolve(), pathlib.Path(argv[4]).resolve(), jobs)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
