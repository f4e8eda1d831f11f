#!/usr/bin/env python3
"""Write the Windows installer of pkg/windows/qot2009.nsi with makensis.

    python3 tools/make_installer.py --version V --publisher P --icon ICO OUT.exe NAME=PATH...

Each NAME=PATH installs the file PATH as NAME (a path below the install
folder, "/" between its parts), as tools/make_zip.py stores it in the zip.
The installer's bytes depend only on those files and the options: it stores
no file times (SetDateSave off), and makensis writes no time of its own into
the stubs it copies.
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(__file__).resolve().parent.parent / "pkg" / "windows" / "qot2009.nsi"


def nsis_string(text):
    """TEXT as an NSIS string in double quotes: $ and " escaped."""
    return '"' + text.replace("$", "$$").replace('"', '$\\"') + '"'


def file_list(members):
    """The QOT_FILE and QOT_FOLDER lines of MEMBERS, (name, path) pairs:
    each file in order, then each folder below the install folder, the
    deepest first (a folder's children sort after it, so in reverse order
    they come before it)."""
    lines = []
    folders = set()
    for name, path in members:
        parts = pathlib.PurePosixPath(name).parts
        folder = "\\".join(parts[:-1])
        lines.append(f"!insertmacro QOT_FILE {nsis_string(folder)} {nsis_string(parts[-1])} "
                     f"{nsis_string(str(path.resolve()))}")
        for depth in range(1, len(parts)):
            folders.add("\\".join(parts[:depth]))
    lines += [f"!insertmacro QOT_FOLDER {nsis_string(folder)}" for folder in sorted(folders, reverse=True)]
    return "\n".join(lines) + "\n"


def member(text, parser):
    name, separator, path = text.partition("=")
    parts = pathlib.PurePosixPath(name).parts
    if not separator or not name or not path or name.startswith("/") or ".." in parts or "\\" in name:
        parser.error(f"not NAME=PATH with NAME below the install folder: {text}")
    if not pathlib.Path(path).is_file():
        parser.error(f"no such file: {path}")
    return name, pathlib.Path(path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", type=pathlib.Path)
    parser.add_argument("members", nargs="+", metavar="NAME=PATH")
    parser.add_argument("--version", required=True, help="the program's version, as 1.0.0")
    parser.add_argument("--publisher", required=True)
    parser.add_argument("--icon", required=True, type=pathlib.Path, help="the program's icon (.ico)")
    parser.add_argument("--makensis", default="makensis")
    args = parser.parse_args(argv[1:])
    members = [member(text, parser) for text in args.members]
    if "qot2009.exe" not in (name for name, _ in members):
        parser.error("the members hold no qot2009.exe")
    args.out.parent.mkdir(parents=True, exist_ok=True)
    partial = args.out.with_name(args.out.name + ".partial")
    with tempfile.TemporaryDirectory() as scratch:
        files = pathlib.Path(scratch) / "files.nsh"
        files.write_text(file_list(members), encoding="utf-8")
        defines = {"QOT_VERSION": args.version, "QOT_PUBLISHER": args.publisher,
                   "QOT_ICON": str(args.icon.resolve()), "QOT_FILES": str(files),
                   "QOT_OUTFILE": str(partial.resolve())}
        command = [args.makensis, "-V2", "-INPUTCHARSET", "UTF8", "-WX"]
        command += [f"-D{name}={value}" for name, value in defines.items()]
        command.append(str(SCRIPT))
        status = subprocess.run(command).returncode
    if status != 0:
        partial.unlink(missing_ok=True)
        print(f"{parser.prog}: makensis failed ({status})", file=sys.stderr)
        return 1
    partial.replace(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
