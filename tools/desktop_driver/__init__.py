"""Driving qot2009 on a private desktop stack, as a user meets it.

A Session owns a scratch folder and every process started for a test, and a
watchdog that ends them if the test process is killed outright (session). On
it stand a private X server and a window manager (xserver: Xvfb, openbox),
whose pointer and keyboard are driven through XTest (xinput); a session bus
with the accessibility bus and a Wayland compositor (stacks: SessionBus,
Weston); and the program itself (program: App), optionally under a wrapper
(strace, valgrind, faketime). The screen is read through X itself (screen:
what it shows of the credits), the clipboard is served and read by xclip
(selections).

Positions given to an App's helpers are client pixels of the main window;
they are mapped to the screen through the window's client origin. The
window's layout comes from the build's layout_facts tool (layout: Layout).

    python3 tools/desktop_driver with-xvfb [--screen WxHxD] -- COMMAND [ARG...]
    python3 tools/desktop_driver screenshot PROGRAM LAYOUT_FACTS OUT.png [--showcase]
"""

from .cli import take_screenshot
from .layout import Layout, Rect, cache_value, colour, sanitized_build
from .program import ENGLISH, RUSSIAN, App, WindowNotReady, powers
from .screen import Credits
from .selections import Selections
from .session import (Session, SetupError, descendants, exit_status, holds, interrupt_on_sigterm, log_tail, poll,
                      read_line, require_tools, with_option)
from .stacks import SessionBus, Weston
from .xinput import INPUT_PACE, TYPE_PACE, Input
from .xserver import DESKTOP_VARIABLES, WindowManager, XServer, display_is_served_by, socket_inodes

__all__ = ["App", "Credits", "DESKTOP_VARIABLES", "ENGLISH", "INPUT_PACE", "Input", "Layout", "RUSSIAN", "Rect",
           "Selections", "Session", "SessionBus", "SetupError", "TYPE_PACE", "Weston", "WindowManager",
           "WindowNotReady", "XServer", "cache_value", "colour", "descendants", "display_is_served_by",
           "exit_status", "holds", "interrupt_on_sigterm", "log_tail", "poll", "powers", "read_line", "require_tools", "sanitized_build",
           "socket_inodes", "take_screenshot", "with_option"]
