"""The pointer and the keyboard of an X server, driven through XTest."""

import time

from Xlib import X, XK
from Xlib.ext import xtest

# client takes them are merged or lost (a click read as a move, a key as
# auto-repeat).
INPUT_PACE = 0.02
TYPE_PACE = 0.03


class Input:
    """Pointer moves, clicks, keys and typing on the server DISPLAY."""

    def __init__(self, display):
        self.display = display
        self.root = display.screen().root
        # The pause after each event sent; a slower client may need more.
        self.pace = INPUT_PACE

    def _sent(self, pace=None):
        self.display.sync()
        time.sleep(self.pace if pace is None else pace)

    def pointer(self):
        reply = self.root.query_pointer()
        return reply.root_x, reply.root_y

    def warp(self, x, y):
        xtest.fake_input(self.display, X.MotionNotify, x=x, y=y)
        self._sent()

    def move(self, x, y):
        """The pointer to the screen point X,Y. A warp to where the pointer
        already is sends no motion, so it is nudged off first."""
        if self.pointer() == (x, y):
            self.warp(x + 1, y)
        self.warp(x, y)

    def press(self, button=1):
        xtest.fake_input(self.display, X.ButtonPress, button)
        self._sent()

    def release(self, button=1):
        xtest.fake_input(self.display, X.ButtonRelease, button)
        self._sent()

    def click(self, button=1):
        self.press(button)
        self.release(button)

    def _keycode(self, name):
        keysym = XK.string_to_keysym(name)
        if keysym == 0 and len(name) == 1:
            keysym = ord(name)  # Latin-1 keysyms are their code points
        keycode = self.display.keysym_to_keycode(keysym)
        if keycode == 0:
            raise ValueError(f"no key gives {name!r} on this server's keyboard")
        shifted = self.display.keycode_to_keysym(keycode, 0) != keysym
        return keycode, shifted

    def key(self, *combos):
        """Each COMBO ("ctrl+a", "shift+Insert", "alt+F4", "BackSpace") in turn:
        its modifiers held while its last key is pressed and released."""
        modifiers = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L", "super": "Super_L"}
        for combo in combos:
            *held, last = combo.split("+")
            codes = [self._keycode(modifiers[m.lower()])[0] for m in held]
            code, shifted = self._keycode(last)
            if shifted and not held:
                codes.append(self._keycode("Shift_L")[0])
            for c in codes:
                xtest.fake_input(self.display, X.KeyPress, c)
                self._sent()
            xtest.fake_input(self.display, X.KeyPress, code)
            self._sent()
            xtest.fake_input(self.display, X.KeyRelease, code)
            self._sent()
            for c in reversed(codes):
                xtest.fake_input(self.display, X.KeyRelease, c)
                self._sent()

    def type(self, text):
        """TEXT typed key by key (printable ASCII)."""
        for char in text:
            code, shifted = self._keycode(char)
            shift = self._keycode("Shift_L")[0]
            if shifted:
                xtest.fake_input(self.display, X.KeyPress, shift)
            xtest.fake_input(self.display, X.KeyPress, code)
            self._sent(0)
            xtest.fake_input(self.display, X.KeyRelease, code)
            if shifted:
                xtest.fake_input(self.display, X.KeyRelease, shift)
            self._sent(TYPE_PACE)

