#!/usr/bin/python3
"""Drives a running ZELTA Control from the keyboard and reads it over AT-SPI,
as a screen reader does: the rows' names, the focus as the selection moves,
the mode menu's cells and the announcement of a changed row.

Run through tests/atspi/run.sh, which starts the window on a virtual display
with its own accessibility bus (CTest runs it as atspi_read_rows). Exit status 0 when everything was heard as
expected, 1 otherwise (each difference on a line of its own).
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

KEY = {
    "Down": 0xFF54,
    "Home": 0xFF50,
    "Return": 0xFF0D,
    "Tab": 0xFF09,
    "Escape": 0xFF1B,
    "BackTab": 0xFE20,
}
heard = []      # (event, name) in order
failures = []


def pump(seconds=0.05):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def wait_for(what, condition, timeout=15):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        pump()
        value = condition()
        if value:
            return value
    failures.append("timed out waiting for " + what)
    return None


def key(name):
    pyatspi.Registry.generateKeyboardEvent(KEY[name], None, pyatspi.KEY_SYM)
    pump(0.15)


def letter(text):
    # Latin-1 characters are their own key symbols.
    for c in text:
        pyatspi.Registry.generateKeyboardEvent(ord(c), None, pyatspi.KEY_SYM)
        pump(0.02)
    pump(0.15)




def on_event(event):
    try:
        if event.type.startswith("object:state-changed:focused") and not event.detail1:
            return
        heard.append((event.type, event.source.name))
    except Exception:   # the source may be gone already
        pass


def expect(what, got, want):
    if got != want:
        failures.append("%s: got %r, want %r" % (what, got, want))


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "zelta-control":
            return app
    return None


def start_program():
    # Qt talks to the accessibility bus only while a screen reader is on, or
    # when told to always.
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    return subprocess.Popen([os.environ["ZELTA_PROGRAM"]], env=env)


def main():
    # Listening first: the window asks once at its start which events are
    # listened to, and one that starts before may never send these.
    pyatspi.Registry.registerEventListener(
        on_event, "object:state-changed:focused", "object:property-change:accessible-name")
    program = start_program()
    try:
        return read_window()
    finally:
        program.kill()
        program.wait()


def read_window():
    app = wait_for("the window on the accessibility bus", application, 30)
    if not app:
        return report()
    playlist = wait_for("the list", lambda: pyatspi.findDescendant(
        app, lambda a: a.getRoleName() == "list" and a.name == "Playlist"))
    if not playlist:
        return report()
    expect("rows at start", playlist.childCount, 0)
    # No window manager hands out the focus here: a click into the empty
    # list does (it also gives the list the keyboard focus).
    x, y, w, h = playlist.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b1c")
    frame = app.getChildAtIndex(0)
    wait_for("the window to be active", lambda: frame.getState().contains(pyatspi.STATE_ACTIVE))

    # The toolbar's Add, pressed by its name: the editor opens on the new row.
    add = pyatspi.findDescendant(app, lambda a: a.getRoleName() == "push button" and a.name == "Add")
    if not add:
        failures.append("no button named Add")
        return report()
    texts = ["Welcome to the town hall", "Closed today", "Next stop Main Square"]
    for text in texts:
        start = len(heard)
        add.queryAction().doAction(0)
        # The rows renamed for the new count may follow the editor's focus.
        wait_for("the editor", lambda: ("object:state-changed:focused", "Row text") in heard[start:])
        letter(text)
        key("Return")     # its release stores the text
    if not wait_for("three rows", lambda: playlist.childCount == 3):
        return report()
    names = [playlist.getChildAtIndex(i).name for i in range(playlist.childCount)]
    expect("row names", names, ["Row %d of 3, mode scroll left: %s" % (i + 1, t) for i, t in enumerate(texts)])
    expect("row role", playlist.getChildAtIndex(0).getRoleName(), "list item")

    heard.clear()
    # The list keeps the focus after an edit, on the row stored; Tab goes
    # on to the port chooser, Shift+Tab back to the list.
    key("Tab")
    key("BackTab")
    key("Home")
    key("Down")
    row2 = "Row 2 of 3, mode scroll left: Closed today"
    wait_for("the second row as the focus", lambda: ("object:state-changed:focused", row2) in heard)
    focused = [name for event, name in heard if event.startswith("object:state-changed:focused")]
    expect("focus as the selection moved", [n for n in focused if n.startswith("Row")],
           ["Row 3 of 3, mode scroll left: Next stop Main Square",
            "Row 1 of 3, mode scroll left: Welcome to the town hall", row2])
    states = playlist.getChildAtIndex(1).getState()
    expect("second row selected and focused",
           (states.contains(pyatspi.STATE_SELECTED), states.contains(pyatspi.STATE_FOCUSED)), (True, True))

    heard.clear()
    letter("m")           # the mode menu at the row's icon
    for _ in range(4):
        key("Down")
    wait_for("the mode menu's fourth cell", lambda: any(n == "Mode 3, scroll down" for _, n in heard))
    cells = [name for event, name in heard if name.startswith("Mode ")]
    expect("mode menu cells heard", cells,
           ["Mode 0, scroll left", "Mode 1, letter by letter", "Mode 2, scroll left and hold",
            "Mode 3, scroll down"])
    key("Return")
    heard.clear()
    letter("s")           # speed: slow to fast in this mode
    changed = "Row 2 of 3, mode scroll down, speed fast, duration long: Closed today"
    # The name may be read before its change event arrives: wait for the event.
    wait_for("the changed row announced", lambda: ("object:property-change:accessible-name", changed) in heard)
    expect("the changed row", playlist.getChildAtIndex(1).name, changed)
    if ("object:property-change:accessible-name", changed) not in heard:
        failures.append("no name change was announced for the changed row")
    return report()


def report():
    for line in failures:
        print("FAIL: " + line)
    print("AT-SPI check: %s" % ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
