"""Nothing of the user's screen is lost: the exact bytes of a terminal run, fed to a
terminal emulator that keeps scrollback as xterm does (pyte's HistoryScreen, with
xterm's saved cursor), which also answers the display's queries as such a terminal
would. Before the run the screen is full of numbered lines; after it every one of them
is still there, in order, in the scrollback or on the screen above the picture, the
picture is the one the same run writes as plain text, and the cursor is on the line
below it.

Usage: scrollback_test.py LINETRAIL-HOST
"""
import copy
import os
import pty
import select
import struct
import subprocess
import sys
import termios
import fcntl

try:
    import pyte
except ImportError:
    raise SystemExit("this machine lacks pyte for " + sys.executable + ": install the Debian "
                     "package python3-pyte (scripts/install-deps test installs what the tests "
                     "need)")

HOST = sys.argv[1]
COLUMNS, ROWS = 80, 24
EARLIER_LINES = 60
RUN = ["--display", "terminal", "--clock", "5", "--speed", "max"]


def run_in_pty(extra_env, on_output):
    """Runs the host on a pseudo-terminal of COLUMNS x ROWS, handing what it writes to
    on_output(bytes, write_back)."""
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    env = {"PATH": os.environ.get("PATH", ""), "LANG": "C.UTF-8", **extra_env}
    process = subprocess.Popen([HOST, *RUN], stdin=terminal, stdout=terminal,
                               stderr=terminal, env=env, close_fds=True)
    os.close(terminal)
    while True:
        ready, _, _ = select.select([controller], [], [], 30)
        if not ready:
            process.kill()
            raise SystemExit("the run wrote nothing for 30 s")
        try:
            data = os.read(controller, 65536)
        except OSError:  # the terminal end has closed
            break
        if not data:
            break
        on_output(data, lambda reply: os.write(controller, reply))
    os.close(controller)
    return process.wait(timeout=30)


class XtermScreen(pyte.HistoryScreen):
    """A terminal's one saved cursor, as xterm keeps it: saving replaces it, and the
    cursor goes back to it as often as asked (pyte keeps a stack that each restore
    pops, which no terminal does)."""

    def save_cursor(self):
        self.savepoints.clear()
        super().save_cursor()

    def restore_cursor(self):
        if self.savepoints:
            saved = self.savepoints[-1]
            self.savepoints.append(saved._replace(cursor=copy.copy(saved.cursor)))
        super().restore_cursor()


def row_text(row):
    return "".join(row[x].data for x in range(COLUMNS)).rstrip()


def main():
    failures = []

    # The picture the same run writes as plain text, at the same size.
    plain = bytearray()
    run_in_pty({"TERM": "dumb"}, lambda data, _: plain.extend(data))
    expected_picture = plain.decode("utf-8").replace("\r\n", "\n").split("\n")[:-1]

    screen = XtermScreen(COLUMNS, ROWS, history=1000)
    stream = pyte.ByteStream(screen)
    for number in range(1, EARLIER_LINES + 1):
        stream.feed(f"earlier line {number}\r\n".encode())

    def terminal(data, write_back):
        screen.write_process_input = lambda reply: write_back(reply.encode())
        stream.feed(data)

    status = run_in_pty({"TERM": "xterm-256color", "LINETRAIL_TERMINAL_GRAPHICS": "braille"},
                        terminal)
    if status != 0:
        failures.append(f"the run ended with status {status}")

    lines = [row_text(row) for row in screen.history.top] + [
        line.rstrip() for line in screen.display]
    earlier = [line for line in lines if line.startswith("earlier line ")]
    wanted = [f"earlier line {number}" for number in range(1, EARLIER_LINES + 1)]
    if earlier != wanted:
        missing = sorted(set(wanted) - set(earlier), key=lambda t: int(t.split()[-1]))
        failures.append(f"earlier lines lost or out of order; missing: {missing[:5]}")

    shown = [line.rstrip() for line in screen.display]
    top = len(shown) - 1 - len(expected_picture)  # the picture, then the cursor's line
    if shown[top:top + len(expected_picture)] != expected_picture:
        failures.append("the screen does not end with the run's picture:\n" + "\n".join(shown))
    if (screen.cursor.y, screen.cursor.x) != (top + len(expected_picture), 0):
        failures.append(f"the cursor is at {screen.cursor.y},{screen.cursor.x}, not below "
                        f"the picture at row {top + len(expected_picture)}")
    if screen.cursor.hidden:
        failures.append("the cursor is left hidden")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
