"""The command line: a command run on a private Xvfb, and a screenshot of
the window on one."""

import argparse
import os
import sys

from .layout import Layout
from .program import RUSSIAN, App
from .session import Session, SetupError, exit_status, poll
from .xserver import WindowManager, XServer


def with_xvfb(screen, argv):
    """Runs a command with DISPLAY set to a private Xvfb; returns its status."""
    with Session() as session:
        server = XServer(session, screen)
        # The command's own settings stay as given; only the display is this one.
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env["DISPLAY"] = server.name
        command = session.spawn(argv, env=env, stdin=None, stdout=None, stderr=None)
        try:
            return exit_status(command.wait())
        except KeyboardInterrupt:
            return 130


def screenshot(program, facts, out, showcase):
    """The window on a private Xvfb with openbox, saved as a PNG; with
    SHOWCASE after listing 7^1..7^40 and with the credits shown. Returns the
    program's exit status."""
    with Session() as session:
        server = XServer(session)
        return take_screenshot(session, server, WindowManager(session, server), Layout.from_tool(facts), program,
                               out, showcase)


def take_screenshot(session, server, wm, layout, program, out, showcase, **app_options):
    """screenshot() on a stack that is already up; APP_OPTIONS go to App (a
    wrapper, an environment, a platform)."""
    # A run that judges nothing gives a slow or loaded machine a minute.
    locale = RUSSIAN if showcase else os.environ.get("LC_ALL") or os.environ.get("LANG") or "C.UTF-8"
    app = App(session, server, layout, program, locale=locale, wm=wm, window_seconds=60, **app_options)
    if showcase:
        app.list_powers(7, 40)
        line = layout.memo_first_line
        if not poll(lambda: any(p != layout.memo_background
                                for p in app.image(line.x, line.y, line.w, line.h).getdata()), 5):
            raise SetupError("the listing did not appear")
        app.move(*layout.background_points[0])
        if not poll(app.credits_shown, 5):
            raise SetupError("the credits did not appear (they need a year 2010-2099)")
    app.shot(out)
    return app.close()


def parser():
    commands = argparse.ArgumentParser(prog="desktop_driver",
                                       description="Drives the program on a private desktop stack.")
    sub = commands.add_subparsers(dest="command", required=True)
    xvfb = sub.add_parser("with-xvfb", help="run COMMAND with DISPLAY set to a private Xvfb")
    xvfb.add_argument("--screen", default="1280x1024x24", help="the screen as WxHxD (default: %(default)s)")
    xvfb.add_argument("argv", nargs=argparse.REMAINDER, metavar="-- COMMAND [ARG...]")
    shot = sub.add_parser("screenshot", help="save the window on a private Xvfb with openbox as a PNG")
    shot.add_argument("program")
    shot.add_argument("layout_facts", help="the build's layout_facts tool")
    shot.add_argument("out", help="the PNG to write")
    shot.add_argument("--showcase", action="store_true", help="after a listing of 7^1..7^40, the credits shown")
    return commands


def main(argv=None):
    commands = parser()
    args = commands.parse_args(argv)
    try:
        if args.command == "with-xvfb":
            command = args.argv[1:] if args.argv[:1] == ["--"] else args.argv
            if not command:
                commands.error("with-xvfb needs a COMMAND")
            return with_xvfb(args.screen, command)
        return screenshot(args.program, args.layout_facts, args.out, args.showcase)
    except SetupError as error:
        print(f"{commands.prog}: {error}", file=sys.stderr)
        return 1
