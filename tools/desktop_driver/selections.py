"""The clipboard and the X selection, served and read by xclip."""

import subprocess

from .session import SetupError, poll, require_tools


class Selections:
    """The clipboard and the X selection, served and read by xclip."""

    SENTINEL = "(clipboard not yet written by the program)"

    def __init__(self, session, server):
        require_tools("xclip")
        self.session, self.server = session, server
        self.owners = []

    def _env(self):
        return self.server.env()

    def serve(self, selection, data, target=None, seconds=5):
        """xclip owns SELECTION ("clipboard", "primary") with DATA (text or
        bytes) until it is released or someone else takes it."""
        data = data.encode() if isinstance(data, str) else data
        argv = ["xclip", "-quiet", "-selection", selection] + (["-t", target] if target else []) + ["-i"]
        process = self.session.spawn(argv, env=self._env(), stdin=subprocess.PIPE)
        process.stdin.write(data)
        process.stdin.close()
        self.owners.append(process)
        if not poll(lambda: self.owned(selection), seconds):
            raise SetupError(f"xclip did not take the {selection} selection")
        return process

    def release(self):
        """Ends every xclip this object started: their selections lose their owner."""
        for process in self.owners:
            self.session.stop(process, 0.5)
        self.owners.clear()

    def read(self, selection="clipboard", target=None):
        """SELECTION's text, or None when nobody serves it."""
        argv = ["xclip", "-o", "-selection", selection] + (["-t", target] if target else [])
        try:
            out = subprocess.run(argv, env=self._env(), capture_output=True, timeout=20)
        except subprocess.TimeoutExpired:
            return None
        return out.stdout.decode("utf-8", "replace") if out.returncode == 0 else None

    def owned(self, selection):
        return self.read(selection, "TARGETS") is not None

    def put_sentinel(self):
        """A known text on the clipboard, so that a later read cannot return an earlier copy."""
        self.serve("clipboard", self.SENTINEL)
        if not poll(lambda: self.read() == self.SENTINEL, 5):
            raise SetupError("could not put a text on the clipboard")

    def written(self):
        """The clipboard's text once someone other than the sentinel serves it."""
        text = self.read()
        return text if text is not None and text != self.SENTINEL else None


