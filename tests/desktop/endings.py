"""How a test ends the program it started: closed through the window manager
(SIGTERM without one), and checked to have ended cleanly."""


def closes_with_0(app, seconds=10):
    """Closes the program; a status other than 0 (a crash, a kill) fails the test."""
    status = app.close(seconds)
    assert status == 0, f"the program ended with status {status}"


def close_cleanly(app, unexplained=lambda text: text):
    """Closes the program; a status other than 0, or anything on stderr that
    UNEXPLAINED keeps (all of it unless given), fails the test."""
    closes_with_0(app)
    noise = unexplained(app.stderr())
    assert noise == "", f"the program wrote to stderr: {noise[:600]}"
