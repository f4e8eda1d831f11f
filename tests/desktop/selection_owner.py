"""A slow owner of X selections and a slow XDND drag source, over python3-xlib.

SlowOwner owns CLIPBOARD, PRIMARY or both with a text, logs every request a
client makes of it and answers each one only after a delay, as a busy
program would. It can also drag its text onto a window through the XDND
protocol, answering the drop's data request with the same delay. Everything
runs on a connection and a thread of its own, so that the test can press
keys meanwhile.

    with SlowOwner(server.name, {"CLIPBOARD": "7"}, delay=1.0) as owner:
        ... paste ...
        owner.data_requests()   # [("CLIPBOARD", "UTF8_STRING"), ...]
"""

import queue
import select
import threading
import time

from Xlib import X, Xatom
from Xlib import display as xdisplay
from Xlib.protocol import event as xevent

TEXT_TARGETS = ("UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT")
# Requests that ask what the owner has, not for the text itself.
META_TARGETS = ("TARGETS", "TIMESTAMP", "MULTIPLE")
XDND_VERSION = 5


class SlowOwner:
    """Owns each selection of TEXTS (name to text) and answers requests DELAY
    seconds after they arrive. log holds (selection, target, seconds since
    start) for every request."""

    def __init__(self, display_name, texts, delay=1.0):
        self.texts = dict(texts)
        self.delay = delay
        self.log = []
        self._lock = threading.Lock()
        self._commands = queue.Queue()
        self._due = []  # (time, request event)
        self._drag = None
        self._start = time.monotonic()
        self.display = xdisplay.Display(display_name)
        root = self.display.screen().root
        self.window = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        for name in self.texts:
            self.window.set_selection_owner(self._atom(name), X.CurrentTime)
            if self.display.get_selection_owner(self._atom(name)) != self.window:
                raise RuntimeError(f"could not take the {name} selection")
        self.display.sync()
        self._running = True
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        """Ends the thread; the selections lose their owner with its window."""
        if self._running:
            self._running = False
            self._thread.join(10)
            self.display.close()

    # ---- What clients asked for ------------------------------------------------

    def requests(self):
        with self._lock:
            return list(self.log)

    def data_requests(self):
        """(selection, target) of every request for the text itself."""
        return [(s, t) for s, t, _ in self.requests() if t not in META_TARGETS]

    def answered(self):
        """Every request so far has had its answer."""
        with self._lock:
            return not self._due

    # ---- A drag onto a window ----------------------------------------------------

    def drag(self, target, root_x, root_y, seconds=15):
        """Drags the XdndSelection text (TEXTS["XdndSelection"]) onto the
        top-level window TARGET at the screen point, drops it there, and
        returns whether the target accepted the drop and finished with it."""
        done = threading.Event()
        outcome = {}
        self._commands.put(("drag", target, root_x, root_y, done, outcome))
        done.wait(seconds)
        return outcome.get("finished", False) and outcome.get("accepted", False)

    # ---- The thread ------------------------------------------------------------------

    def _atom(self, name):
        return self.display.intern_atom(name)

    def _name(self, atom):
        return self.display.get_atom_name(atom) if atom else "None"

    def _run(self):
        while self._running:
            self._take_commands()
            self._answer_due()
            readable, _, _ = select.select([self.display.fileno()], [], [], 0.02)
            if readable or self.display.pending_events():
                while self.display.pending_events():
                    self._handle(self.display.next_event())
            self.display.flush()

    def _take_commands(self):
        while True:
            try:
                command = self._commands.get_nowait()
            except queue.Empty:
                return
            if command[0] == "drag":
                self._begin_drag(*command[1:])

    def _handle(self, event):
        if event.type == X.SelectionRequest:
            with self._lock:
                self.log.append((self._name(event.selection), self._name(event.target),
                                 time.monotonic() - self._start))
                self._due.append((time.monotonic() + self.delay, event))
        elif event.type == X.SelectionClear:
            self.texts.pop(self._name(event.atom), None)
        elif event.type == X.ClientMessage:
            self._drag_message(event)

    def _answer_due(self):
        now = time.monotonic()
        with self._lock:
            due = [e for t, e in self._due if t <= now]
            self._due = [(t, e) for t, e in self._due if t > now]
        for request in due:
            self._answer(request)

    def _answer(self, request):
        selection, target = self._name(request.selection), self._name(request.target)
        text = self.texts.get(selection)
        prop = request.property or request.target
        if text is None:
            prop = X.NONE
        elif target == "TARGETS":
            atoms = [self._atom(t) for t in ("TARGETS",) + TEXT_TARGETS]
            request.requestor.change_property(prop, Xatom.ATOM, 32, atoms)
        elif target in TEXT_TARGETS:
            data = text.encode("utf-8") if target != "STRING" else text.encode("latin-1", "replace")
            request.requestor.change_property(prop, request.target, 8, data)
        else:
            prop = X.NONE
        notify = xevent.SelectionNotify(time=request.time, requestor=request.requestor, selection=request.selection,
                                        target=request.target, property=prop)
        request.requestor.send_event(notify)
        self.display.flush()

    # ---- XDND, the source's side ---------------------------------------------------

    def _send(self, target, kind, data):
        message = xevent.ClientMessage(window=target, client_type=self._atom(kind), data=(32, data))
        target.send_event(message)
        self.display.flush()

    def _begin_drag(self, target_id, root_x, root_y, done, outcome):
        target = self.display.create_resource_object("window", target_id)
        self.window.set_selection_owner(self._atom("XdndSelection"), X.CurrentTime)
        types = [self._atom(t) for t in ("text/plain;charset=utf-8", "UTF8_STRING", "text/plain")]
        self._drag = {"target": target, "done": done, "outcome": outcome, "dropped": False}
        self._send(target, "XdndEnter", [self.window.id, XDND_VERSION << 24, *types])
        self._send(target, "XdndPosition",
                   [self.window.id, 0, (root_x << 16) | root_y, X.CurrentTime, self._atom("XdndActionCopy")])

    def _drag_message(self, event):
        drag = self._drag
        if drag is None:
            return
        kind = self._name(event.client_type)
        data = event.data[1]
        if kind == "XdndStatus" and not drag["dropped"]:
            drag["dropped"] = True
            drag["outcome"]["accepted"] = bool(data[1] & 1)
            if data[1] & 1:
                self._send(drag["target"], "XdndDrop", [self.window.id, 0, X.CurrentTime, 0, 0])
            else:
                self._send(drag["target"], "XdndLeave", [self.window.id, 0, 0, 0, 0])
                drag["done"].set()
                self._drag = None
        elif kind == "XdndFinished":
            drag["outcome"]["finished"] = True
            drag["done"].set()
            self._drag = None
