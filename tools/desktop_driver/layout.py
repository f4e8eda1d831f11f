"""The window as the program lays it out, read from the build's
layout_facts tool, and what the build's CMake cache says of the build."""

import json
import os
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

def cache_value(build_dir, name):
    """A variable of a build tree's CMake cache, or None."""
    for line in (Path(build_dir) / "CMakeCache.txt").read_text(encoding="utf-8").splitlines():
        key, sep, value = line.partition("=")
        if sep and key.split(":")[0] == name:
            return value
    return None


def sanitized_build(build_dir):
    """The build tree is a sanitizer build (the asan preset's QOT_SANITIZED)."""
    return (cache_value(build_dir, "QOT_SANITIZED") or "OFF").upper() in ("ON", "1", "TRUE", "YES")




@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    w: int
    h: int

    @property
    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2

    @property
    def right(self):
        return self.x + self.w

    @property
    def bottom(self):
        return self.y + self.h

    def contains(self, x, y):
        return self.x <= x < self.right and self.y <= y < self.bottom

    def united(self, other):
        x, y = min(self.x, other.x), min(self.y, other.y)
        return Rect(x, y, max(self.right, other.right) - x, max(self.bottom, other.bottom) - y)


def colour(text):
    """'#RRGGBB' as an (r, g, b) tuple."""
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


class Layout:
    """The window as the program lays it out, read from the build's
    layout_facts tool, with the points the tests use derived from it."""

    def __init__(self, facts):
        self.caption = facts["caption"]
        self.window_at = tuple(facts["outer_geometry"][:2])  # the client origin with no window manager
        self.outer = Rect(*facts["outer_geometry"])  # frame and title bar included
        self.controls = {name: Rect(*r) for name, r in facts["controls"].items()}
        self.button_of_base = {int(base): name for base, name in facts["button_of_base"].items()}
        # The bases in the order of their buttons (Button1, Button2, ...).
        self.bases = sorted(self.button_of_base, key=lambda base: int(self.button_of_base[base].removeprefix("Button")))
        self.background = colour(facts["background"])
        self.memo_background = colour(facts["memo_background"])
        self.heading_band = colour(facts["heading_band"])
        c = self.controls
        self.image1, self.image2 = c["Image1"], c["Image2"]
        self.edit1, self.memo1 = c["Edit1"], c["Memo1"]
        self.credit_titles = c["Label4"].united(c["Label5"]).united(c["Label6"])
        self.credit_names = c["Label7"].united(c["Label8"]).united(c["Label9"])
        # On the heading band, left of its text.
        self.heading_point = (c["Label1"].x + 2, c["Label1"].y + 2)
        # The memo's first line of text.
        self.memo_first_line = Rect(self.memo1.x + 4, self.memo1.y + 2, 120, 14)
        # Bare background: below the memo, and left of the credits picture.
        self.background_points = ((400, 440), (20, 300))
        for point in self.background_points:
            assert self.control_at(*point) is None, f"the background point {point} lies on {self.control_at(*point)}"

    @classmethod
    def from_tool(cls, tool):
        with tempfile.TemporaryDirectory() as runtime:
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="qt.qpa.*=false",
                       XDG_RUNTIME_DIR=runtime)
            out = subprocess.run([str(tool)], env=env, capture_output=True, check=True, timeout=60)
        return cls(json.loads(out.stdout))

    def button(self, base):
        return self.controls[self.button_of_base[base]]

    def control_at(self, x, y):
        return next((name for name, r in self.controls.items() if r.contains(x, y)), None)

    def credits_box(self):
        """The box around the credits picture and all six credits labels."""
        return self.image1.united(self.credit_titles).united(self.credit_names)


