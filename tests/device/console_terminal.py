#!/usr/bin/env python3
"""The device console as a person meets it: corvela on a pseudo-terminal, typed at key by key.

console_terminal.py CORVELA BUNDLE: checks the prompt, `help`, completion (of a command and of
a button label with a space), the up arrow recalling the last line (in the same run and, from
the history kept in the device folder, in the next), and that a line the app writes while a
line is being typed leaves that line whole.
"""
import os
import pty
import select
import shutil
import sys
import tempfile

CORVELA, BUNDLE = sys.argv[1], sys.argv[2]
PROMPT = b"corvela> "
UP = b"\x1b[A"
# Only against a hang: nothing here depends on how fast the app answers.
PATIENCE_SECONDS = 120


class Terminal:
    def __init__(self, device):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ["TERM"] = "vt100"
            os.execv(CORVELA, [CORVELA, "--device", device, "--bundle", BUNDLE])
        self.screen = b""  # every byte the terminal got
        self.mark = 0      # what expect has read up to

    def send(self, keys):
        os.write(self.fd, keys)

    def expect(self, text):
        """Reads until `text` comes after the mark; returns what came up to its end."""
        while text not in self.screen[self.mark:]:
            ready, _, _ = select.select([self.fd], [], [], PATIENCE_SECONDS)
            data = b""
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    pass
            if not data:
                fail("waited for %r; the terminal got:\n%s" % (text, self.screen[self.mark:].decode(errors="replace")))
            self.screen += data
        end = self.screen.index(text, self.mark) + len(text)
        seen, self.mark = self.screen[self.mark:end], end
        return seen

    def finish(self):
        """Waits for the app to end after `quit`; its exit status."""
        try:
            while os.read(self.fd, 4096):
                pass
        except OSError:
            pass
        _, status = os.waitpid(self.pid, 0)
        return os.waitstatus_to_exitcode(status)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


folder = tempfile.mkdtemp()
try:
    device = os.path.join(folder, "device")

    t = Terminal(device)
    launch = t.expect(PROMPT)
    check(b"isAutoDateTimeEnabled" in launch, "the prompt comes once the launch's output is written")

    t.send(b"help tap\r")
    check(b"tap TEXT" in t.expect(PROMPT), "`help tap` shows the line of tap")
    t.send(b"help\r")
    listing = t.expect(PROMPT)
    for usage in (b"open URL", b"show [lock|expanded|compact|minimal]", b"tap TEXT", b"activities", b"quit"):
        check(usage in listing, "`help` lists %r" % usage)

    # A command name, then a button label that holds a space.
    t.send(b"activ\t\r")
    check(b"LiveTimerWidgetAttributes" in t.expect(PROMPT), "`activ` and tab complete to `activities`")
    t.send(b"tap St\t\r")
    check(b"link corvela://live-activity/start-break" in t.expect(PROMPT),
          "`tap St` and tab complete to the lock screen's `Start break`")

    t.send(b"help quit\r")
    t.expect(PROMPT)
    t.send(UP + b"\r")
    check(b"quit" in t.expect(PROMPT), "the up arrow recalls `help quit`")

    # The app writes a line a moment after this link, while the next line is being typed.
    t.send(b"open corvela://e2e/later\r")
    t.expect(PROMPT)
    t.send(b"hel")
    t.expect(b"later")
    t.expect(PROMPT + b"hel")
    t.send(b"p open\r")
    check(b"opens URL in the app" in t.expect(PROMPT), "the line typed around the app's output stays whole")
    check(b"hellater" not in t.screen and b"later" + PROMPT not in t.screen,
          "the app's line is written apart from the line being typed")

    t.send(b"quit\r")
    check(t.finish() == 0, "quit ends the app with status 0")

    # The next run on the same device remembers the lines typed before.
    t = Terminal(device)
    t.expect(PROMPT)
    t.send(UP)
    t.expect(b"quit")
    t.send(b"\r")
    check(t.finish() == 0, "the recalled `quit` ends the app")
    with open(os.path.join(device, "console-history")) as history:
        lines = history.read().splitlines()
    check(lines[:3] == ["help tap", "help", "activities"] and lines[-1] == "quit",
          "the history file holds the lines as completed and entered: %r" % lines)
finally:
    shutil.rmtree(folder)
print("ok")
