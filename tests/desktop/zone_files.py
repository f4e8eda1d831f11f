"""Zone files for the tests that change the program's time zone: a zone file
of the tests' own, and the private mount namespace in which one is bound over
/etc/localtime without touching the machine's own."""

import os
import shutil
import struct
import subprocess


def zone_file_bytes(hours_ahead):
    """A zone file (TZif version 2) of HOURS_AHEAD of UTC all year: no
    transitions, one local time type, and the rule as its footer."""
    name = f"{hours_ahead:+03d}".encode()
    block = (b"TZif2" + bytes(15) + struct.pack(">6i", 0, 0, 0, 0, 1, len(name) + 1)
             + struct.pack(">iBB", hours_ahead * 3600, 0, 0) + name + b"\0")
    return block + block + b"\n<" + name + b">" + str(-hours_ahead).encode() + b"\n"


def private_mount_namespace_refusal(*tools):
    """Why a private mount namespace (with TOOLS too) cannot be had here, or None."""
    if os.geteuid() != 0:
        return "needs root for a private mount namespace (unshare -m)"
    missing = [tool for tool in ("unshare", *tools) if shutil.which(tool) is None]
    if missing:
        return f"needs {' and '.join(missing)}"
    # Inside a chroot / is no mount point, so it cannot be made private.
    tried = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True, text=True)
    if tried.returncode != 0:
        return f"no private mount namespace here: {tried.stderr.strip() or 'unshare -m failed'}"
    return None


def bound_over_localtime(zone, *then):
    """A wrapper that starts the program in a private mount namespace with
    ZONE bound over /etc/localtime, through the command THEN (none: as it is)."""
    return ["unshare", "-m", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" /etc/localtime && exec "$@"', str(zone), *then]


def bind_in_namespace_of(pid, source):
    """Binds SOURCE over /etc/localtime in the mount namespace of process PID."""
    subprocess.run(["nsenter", "-t", str(pid), "-m", "mount", "--bind", str(source), "/etc/localtime"],
                   check=True, capture_output=True, timeout=30)
