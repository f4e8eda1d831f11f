#!/usr/bin/env python3
"""Checks the C++ sources against .clang-format and .clang-tidy.

    check_style.py format CLANG_FORMAT SOURCE_DIR
    check_style.py tidy RUN_CLANG_TIDY CLANG_TIDY SOURCE_DIR BUILD_DIR [--jobs N]

format: every C++ file of the source tree is already formatted; prints the
files that are not, with the command that fixes them.
tidy: clang-tidy finds nothing in the files the build compiles, read through
the build's compile_commands.json; the release's run-clang-tidy runs it over
them, and its exit status (0 when every file is clean) is the verdict. Both
leave out generated files.
"""

import argparse
import json
import os
import pathlib
import re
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


def compiled_sources(root: pathlib.Path, build: pathlib.Path) -> list[str]:
    database = build / "compile_commands.json"
    if not database.is_file():
        print(f"{database} is missing; configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON")
        sys.exit(2)
    ours = set(sources(root))
    # Each file as the database names it, made absolute as run-clang-tidy makes it.
    files = {os.path.normpath(os.path.join(entry["directory"], entry["file"]))
             for entry in json.loads(database.read_text())}
    return sorted(f for f in files if pathlib.Path(f).resolve() in ours)


def check_tidy(run_clang_tidy: str, clang_tidy: str, root: pathlib.Path, build: pathlib.Path, jobs: int) -> int:
    files = compiled_sources(root, build)
    if not files:
        print("the compile database names none of the source tree's files")
        return 2
    # run-clang-tidy takes regular expressions over the database's file names.
    only = [f"^{re.escape(f)}$" for f in files]
    result = subprocess.run([run_clang_tidy, "-clang-tidy-binary", clang_tidy, "-p", str(build), "-quiet",
                             "-j", str(jobs), *only], capture_output=True, text=True)
    if result.returncode != 0:
        print(result.stdout, end="")
        print(result.stderr, end="", file=sys.stderr)
        print(f"clang-tidy found problems (run-clang-tidy exit {result.returncode}, {len(files)} files)")
        return 1
    print(f"clang-tidy found nothing in {len(files)} files")
    return 0


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="Checks the C++ sources against .clang-format and .clang-tidy.")
    checks = parser.add_subparsers(dest="check", required=True)
    fmt = checks.add_parser("format", help="every C++ file is formatted")
    fmt.add_argument("clang_format")
    fmt.add_argument("source_dir", type=pathlib.Path)
    tidy = checks.add_parser("tidy", help="clang-tidy finds nothing in the compiled files")
    tidy.add_argument("run_clang_tidy")
    tidy.add_argument("clang_tidy")
    tidy.add_argument("source_dir", type=pathlib.Path)
    tidy.add_argument("build_dir", type=pathlib.Path)
    tidy.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args(argv)
    if args.check == "format":
        return check_format(args.clang_format, args.source_dir.resolve())
    return check_tidy(args.run_clang_tidy, args.clang_tidy, args.source_dir.resolve(), args.build_dir.resolve(),
                      args.jobs)


if __name__ == "__main__":
    sys.exit(main())
