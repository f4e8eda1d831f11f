#!/usr/bin/env python3
"""Write a zip archive whose bytes depend only on the files put in it.

    python3 tools/make_zip.py OUT.zip NAME=PATH...

Each NAME=PATH stores the file PATH as NAME, in the order given. Every member
gets the time SOURCE_DATE_EPOCH (from the environment, else --epoch), the
mode 0644 and no owner, and is deflated at level 9: two runs over the same
files give the same archive, wherever and whenever they run.
"""

import argparse
import os
import pathlib
import sys
import time
import zipfile


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", type=pathlib.Path)
    parser.add_argument("members", nargs="+", metavar="NAME=PATH")
    parser.add_argument("--epoch", type=int, default=None, help="member time when SOURCE_DATE_EPOCH is unset")
    args = parser.parse_args(argv[1:])
    epoch = os.environ.get("SOURCE_DATE_EPOCH") or args.epoch
    if epoch is None:
        parser.error("neither SOURCE_DATE_EPOCH nor --epoch is set")
    # Zip times are local times from 1980 on, with two-second steps.
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]
    members = []
    for member in args.members:
        name, separator, path = member.partition("=")
        if not separator or not name or not path:
            parser.error(f"not NAME=PATH: {member}")
        members.append((name, pathlib.Path(path)))
    args.out.parent.mkdir(parents=True, exist_ok=True)
    partial = args.out.with_name(args.out.name + ".partial")
    with zipfile.ZipFile(partial, "w") as archive:
        for name, path in members:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below is read
            info.external_attr = 0o100644 << 16
            archive.writestr(info, path.read_bytes(), compresslevel=9)
    partial.replace(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
