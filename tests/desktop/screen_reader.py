#!/usr/bin/python3
"""What a screen reader reads of the running program, through AT-SPI.

    screen_reader.py --layout-facts TOOL COMMAND ...

    start PID       the window, the focused field, the 26
                    buttons and their "Press" action, the
                    listing that pressing one gives, and the
                    credits still hidden
    hidden PID      the credits still hidden
    reveal PID X Y  moves the pointer to the screen point X,Y
                    (the bare background) and hears the
                    credits shown and announced

The caption and the buttons' bases come from the build's layout_facts TOOL.
Reads the program whose process id is PID on the accessibility bus of the
session bus and the X display its environment names (test_a11y.py runs it
with a private one of each). Prints one PASS/FAIL line per check and exits 1
if any failed.
"""

import argparse
import sys
import time
from pathlib import Path

import pyatspi
from gi.repository import GLib
from Xlib import X
from Xlib import display as xdisplay
from Xlib.ext import xtest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import desktop_driver as ds  # noqa: E402

APP_NAME = "Степени чисел"
CREDIT_LABELS = ["программист и ", "администратор", "сайта", "Громов", "Дмитрий", "Ильич"]
PORTRAIT = "Портрет автора"
WAIT_SECONDS = 20

failures = 0


def check(ok, what, detail=""):
    global failures
    if ok:
        print("PASS", what)
    else:
        failures += 1
        print("FAIL", what + (": " + detail if detail else ""))
    return ok


def poll(probe, seconds=WAIT_SECONDS):
    """probe() until it gives something true, or None once the time is up."""
    def asked():
        try:
            return probe()
        except GLib.Error:
            return None  # the tree changed under the reader; ask again
    return ds.poll(asked, seconds, interval=0.1)


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def text_of(node):
    return node.queryText().getText(0, -1)


# Roles are compared as AT-SPI's role values, not their names: at-spi2-core
# 2.56 (Debian 13) names a push button "button", 2.46 (Debian 12) "push button".
def by_role(app, role):
    return [n for n in walk(app) if n.getRole() == role]


def the_window(app):
    frames = [c for c in app if c is not None and c.getRole() == pyatspi.ROLE_FRAME]
    return frames[0] if len(frames) == 1 else None


def read_start(layout, pid):
    app = poll(lambda: application(pid))
    if not check(app is not None, "the program is on the accessibility bus", "no application with process %d" % pid):
        return
    check(app.name == APP_NAME, "the application is named %r" % APP_NAME, repr(app.name))

    window = poll(lambda: the_window(application(pid)))
    if not check(window is not None, "the top-level window is one frame",
                 str([c.getRoleName() for c in app if c is not None])):
        return
    check(window.name == layout.caption, "the frame is named by the caption", repr(window.name))
    check(showing(window), "the frame is showing")

    focused = poll(lambda: [n for n in walk(app) if n.getState().contains(pyatspi.STATE_FOCUSED)])
    if check(focused is not None and len(focused) == 1, "one control has the focus", str(focused)):
        field = focused[0]
        check(field.getRole() == pyatspi.ROLE_TEXT and field.name == "Показатель степени",
              "the focus is on the exponent field", "%s %r" % (field.getRoleName(), field.name))
        check(text_of(field) == "1", "the field reads 1", repr(text_of(field)))
        check(field.description != "", "the field has a description")

    buttons = [n for n in by_role(app, pyatspi.ROLE_PUSH_BUTTON) if showing(n)]
    names = [b.name for b in buttons]
    check(names == ["Степени числа %d" % b for b in layout.bases], "the 26 buttons name their bases, in order", str(names))
    for button in buttons:
        action = button.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
        if not check(actions[:1] == ["Press"], "%s offers Press" % button.name, str(actions)):
            break

    memo = [n for n in by_role(app, pyatspi.ROLE_TEXT) if n.name == "Список степеней"]
    if check(len(memo) == 1, "the listing is a text area", str([n.name for n in by_role(app, pyatspi.ROLE_TEXT)])):
        field = focused[0] if focused else None
        if field is not None:
            field.queryEditableText().setTextContents("5")
            check(poll(lambda: text_of(field) == "5", 5) is not None, "the field takes 5", repr(text_of(field)))
        seven = [b for b in buttons if b.name == "Степени числа 7"]
        if seven:
            seven[0].queryAction().doAction(0)
            want = "\n".join(str(7 ** k) for k in range(1, 6))
            got = poll(lambda: text_of(memo[0]) if text_of(memo[0]) == want else None, 10)
            check(got is not None, "pressing 7 lists 7^1..7^5 in the text area", repr(text_of(memo[0])))

    check_credits(app, shown=False)


def check_credits(app, shown):
    labels = {n.name: n for n in by_role(app, pyatspi.ROLE_LABEL) if n.name in CREDIT_LABELS}
    check(sorted(labels) == sorted(CREDIT_LABELS), "the six credits labels are in the tree", str(sorted(labels)))
    for name, label in labels.items():
        check(showing(label) == shown, "credits label %r %s" % (name, "showing" if shown else "not showing"))
    pictures = by_role(app, pyatspi.ROLE_IMAGE)
    portrait = [p for p in pictures if showing(p) and p.name == PORTRAIT]
    if shown:
        check(len(portrait) == 1, "the painted portrait is announced", str([(p.name, showing(p)) for p in pictures]))
    else:
        announced = [p.name for p in pictures if p.name == PORTRAIT or (showing(p) and p.name == "")]
        check(announced == [], "the empty portrait is not announced", str(announced))
        check([p.name for p in pictures if showing(p)] == ["Рисунок: график показательной функции"],
              "the startup picture is announced", str([(p.name, showing(p)) for p in pictures]))


def read_reveal(pid, x, y):
    app = application(pid)
    if not check(app is not None, "the program is still on the bus"):
        return
    watched = set(CREDIT_LABELS) | {PORTRAIT}
    heard = set()

    def on_showing(event):
        try:
            name = event.source.name
        except GLib.Error:
            return
        if event.detail1 == 1 and name in watched:
            heard.add(name)
            if heard == watched:
                pyatspi.Registry.stop()

    def give_up():
        pyatspi.Registry.stop()
        return False

    def move():
        # Off the point first: a move to where the pointer already is does nothing.
        screen = xdisplay.Display()
        for point in ((x + 1, y + 1), (x, y)):
            xtest.fake_input(screen, X.MotionNotify, x=point[0], y=point[1])
            screen.sync()
            time.sleep(ds.INPUT_PACE)
        screen.close()
        return False

    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    # The move waits until the listener's registration has reached the program.
    GLib.timeout_add(500, move)
    GLib.timeout_add_seconds(10, give_up)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_showing, "object:state-changed:showing")
    check(heard == watched, "the reveal announces the credits as they show", "heard %s" % sorted(heard))
    check_credits(app, shown=True)


def main(argv=None):
    parser = argparse.ArgumentParser(description="What a screen reader reads of the running program.")
    parser.add_argument("--layout-facts", required=True, help="the build's layout_facts tool")
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("start").add_argument("pid", type=int)
    commands.add_parser("hidden").add_argument("pid", type=int)
    reveal = commands.add_parser("reveal")
    for name in ("pid", "x", "y"):
        reveal.add_argument(name, type=int)
    args = parser.parse_args(argv)
    if args.command == "start":
        read_start(ds.Layout.from_tool(args.layout_facts), args.pid)
    elif args.command == "hidden":
        app = application(args.pid)
        if check(app is not None, "the program is still on the bus"):
            check_credits(app, shown=False)
    else:
        read_reveal(args.pid, args.x, args.y)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
