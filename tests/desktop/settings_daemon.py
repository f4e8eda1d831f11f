"""An X settings daemon of the tests' own, as a desktop's settings daemon
publishes the user's settings on X11 (the XSETTINGS protocol): a window of its
own connection owns the selection _XSETTINGS_S<screen> and holds the settings
in its property _XSETTINGS_SETTINGS; a change rewrites that property."""

import struct

from Xlib import X
from Xlib import display as xdisplay
from Xlib.protocol import event as xevent

INTEGER, STRING = 0, 1


def padded(data):
    return data + b"\0" * (-len(data) % 4)


def encode(settings, serial):
    """SETTINGS ({name: int or str}) as the property's bytes, least significant byte first."""
    out = struct.pack("<B3xII", 0, serial, len(settings))
    for name, value in settings.items():
        kind = INTEGER if isinstance(value, int) else STRING
        out += struct.pack("<BxH", kind, len(name)) + padded(name.encode()) + struct.pack("<I", serial)
        if kind == INTEGER:
            out += struct.pack("<i", value)
        else:
            out += struct.pack("<I", len(value.encode())) + padded(value.encode())
    return out


class SettingsDaemon:
    """Owns the settings selection of SERVER's screen 0 until closed."""

    def __init__(self, server, settings):
        self.display = xdisplay.Display(server.name)
        root = self.display.screen().root
        self.window = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, override_redirect=True)
        self.property = self.display.intern_atom("_XSETTINGS_SETTINGS")
        self.selection = self.display.intern_atom("_XSETTINGS_S0")
        self.serial = 0
        self.publish(settings)
        self.window.set_selection_owner(self.selection, X.CurrentTime)
        self.display.sync()
        if self.display.get_selection_owner(self.selection) != self.window:
            raise RuntimeError("another client owns the X settings selection")
        # Announced as a manager selection is (ICCCM 2.8), as settings daemons do.
        manager = xevent.ClientMessage(window=root, client_type=self.display.intern_atom("MANAGER"),
                                       data=(32, [X.CurrentTime, self.selection, self.window.id, 0, 0]))
        root.send_event(manager, event_mask=X.StructureNotifyMask)
        self.display.sync()

    def publish(self, settings):
        """SETTINGS replace what the daemon published, as when the user changes them."""
        self.serial += 1
        self.window.change_property(self.property, self.property, 8, encode(settings, self.serial))
        self.display.sync()

    def close(self):
        self.display.close()
