#!/usr/bin/env python3
"""The program on a real X server hands the window manager its icon and class.

Runs the program on the X server in DISPLAY, a private one that
scripts/with-xvfb.sh starts, and reads the main window's properties with
xprop: _NET_WM_ICON must be the 32 x 32 window icon, pixel for pixel, and
WM_CLASS must be the StartupWMClass of the desktop entry, so docks and task
bars match the window to its entry.

    bash scripts/with-xvfb.sh python3 check_x11_icon.py PROGRAM ICON_PNG DESKTOP_FILE
"""

import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib



def x_session_fact(name):
    """A window fact as scripts/x-session.sh, which holds them all, states it."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "x-session.sh")
    found = re.search(r'^%s="([^"]*)"' % re.escape(name), open(path, encoding="utf-8").read(), re.M)
    assert found, "%s is not set in %s" % (name, path)
    return found.group(1)


CAPTION = x_session_fact("XS_CAPTION")
WAIT_SECONDS = 20


def decode_png(path):
    """Straight ARGB pixels, rows top to bottom, of an 8-bit palette or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, chunks = 8, {}
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
    width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    assert depth == 8 and interlace == 0 and colour_type in (3, 6), "unsupported PNG layout"
    bpp = 1 if colour_type == 3 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        previous = line
    pixels = []
    if colour_type == 3:
        plte = chunks[b"PLTE"]
        trns = chunks.get(b"tRNS", b"")
        for row in rows:
            for index in row:
                alpha = trns[index] if index < len(trns) else 255
                r, g, b = plte[3 * index:3 * index + 3]
                pixels.append((alpha, r, g, b))
    else:
        for row in rows:
            for x in range(width):
                r, g, b, alpha = row[4 * x:4 * x + 4]
                pixels.append((alpha, r, g, b))
    return width, height, pixels


def desktop_value(path, key):
    in_entry = False
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("["):
            in_entry = line == "[Desktop Entry]"
        elif in_entry and line.startswith(key + "="):
            return line[len(key) + 1:]
    return None


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def tool_env(display):
    # xwininfo prints window names in the locale's encoding.
    return {"DISPLAY": display, "PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8"}


def find_window(display, pid):
    # The captioned window that belongs to our process: any other client on
    # the server, however it got there, is not taken for the program.
    deadline = time.monotonic() + WAIT_SECONDS
    pattern = re.compile(r'^\s*(0x[0-9a-f]+) "' + re.escape(CAPTION) + '"', re.M)
    while time.monotonic() < deadline:
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=tool_env(display),
                              capture_output=True, text=True, timeout=10).stdout
        for window in pattern.findall(tree):
            owner = subprocess.run(["xprop", "-id", window, "-notype", "_NET_WM_PID"], env=tool_env(display),
                                   capture_output=True, text=True, timeout=10).stdout
            if re.search(r"=\s*%d\s*$" % pid, owner):
                return window
        time.sleep(0.2)
    return None


def window_property(display, window, name, form=""):
    args = ["xprop", "-id", window, "-notype"] + ([form] if form else []) + [name]
    return subprocess.run(args, env=tool_env(display),
                          capture_output=True, text=True, timeout=10, check=True).stdout


def main(argv):
    program, icon_png, desktop_file = argv[1:4]
    failures = []
    width, height, expected = decode_png(icon_png)
    wm_class = desktop_value(desktop_file, "StartupWMClass")

    display = os.environ.get("DISPLAY", "")
    if not display:
        print("FAIL setup: no DISPLAY (run this under scripts/with-xvfb.sh)")
        return 1

    with tempfile.TemporaryDirectory(prefix="qot-x11-") as scratch:
        runtime = os.path.join(scratch, "runtime")
        os.mkdir(runtime, 0o700)
        app = None
        app_log = open(os.path.join(scratch, "program.log"), "w+")
        try:
            env = {"DISPLAY": display, "PATH": os.environ["PATH"], "HOME": scratch, "XDG_RUNTIME_DIR": runtime,
                   "LANG": "ru_RU.UTF-8", "QT_QPA_PLATFORM": "xcb"}
            app = subprocess.Popen([program], env=env, stdout=app_log, stderr=app_log,
                                   start_new_session=True)
            window = find_window(display, app.pid)
            if window is None:
                failures.append("no window captioned %r within %d s" % (CAPTION, WAIT_SECONDS))
            else:
                icon = window_property(display, window, "_NET_WM_ICON", "32c")
                values = [int(v) for v in re.findall(r"\d+", icon.split("=", 1)[1])] if "=" in icon else []
                if values[:2] != [width, height]:
                    failures.append("_NET_WM_ICON starts %s, expected a %dx%d icon" % (values[:2], width, height))
                else:
                    got = values[2:2 + width * height]
                    wrong = 0
                    for i, (argb, (a, r, g, b)) in enumerate(zip(got, expected)):
                        ga, gr, gg, gb = argb >> 24, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF
                        # Partly transparent pixels pass through premultiplied
                        # form on the way; their colour may round by a little.
                        slack = 0 if a == 255 else 3
                        if ga != a or (a and max(abs(gr - r), abs(gg - g), abs(gb - b)) > slack):
                            wrong += 1
                            if wrong <= 5:
                                failures.append("icon pixel (%d, %d) is %08x, expected %02x%02x%02x%02x"
                                                % (i % width, i // width, argb, a, r, g, b))
                    if len(got) != width * height:
                        failures.append("_NET_WM_ICON holds %d pixels, expected %d" % (len(got), width * height))
                    elif wrong:
                        failures.append("%d icon pixels differ from %s" % (wrong, icon_png))
                classes = re.findall(r'"([^"]*)"', window_property(display, window, "WM_CLASS"))
                if wm_class is None or len(classes) != 2 or classes[1] != wm_class:
                    failures.append("WM_CLASS is %s, the desktop entry's StartupWMClass is %r" % (classes, wm_class))
        finally:
            if app is not None:
                stop(app)
            app_log.seek(0)
            output = app_log.read()
            app_log.close()
            if output.strip():
                print("program output:\n" + output)

    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("PASS: the window carries the %dx%d icon and WM_CLASS %r" % (width, height, wm_class))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
