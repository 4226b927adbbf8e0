#!/usr/bin/python3
"""A real ZELTA Control killed with SIGKILL after a change leaves its draft,
and the next start brings it back through File > Recover Unsaved Playlist...

Run through tests/atspi/run.sh (CTest: atspi_draft_after_kill), which
starts the window on a virtual display with its own accessibility bus and
XDG_STATE_HOME in a temporary folder. The change is typed in over AT-SPI's
keyboard, as in read_rows.py. Exit status 0 when the playlist came back,
1 otherwise.
"""
import fcntl
import glob
import json
import os
import signal
import subprocess
import sys

import pyatspi

from read_rows import failures, heard, key, letter, on_event, pump, report, wait_for

TEXT = "Killed after a change"
FOLDER = os.path.join(os.environ["XDG_STATE_HOME"], "zelta-control", "drafts")


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.name == "zelta-control" and app.get_process_id() == pid:
                return app
        except Exception:   # an application going away
            pass
    return None


def playlist_of(app):
    return wait_for("the list", lambda: pyatspi.findDescendant(
        app, lambda a: a.getRoleName() == "list" and a.name == "Playlist"))


def activate(app, playlist):
    # No window manager hands out the focus: a click into the list does.
    x, y, w, h = playlist.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h - 5, "b1c")
    frame = app.getChildAtIndex(0)
    wait_for("the window to be active", lambda: frame.getState().contains(pyatspi.STATE_ACTIVE))


def draft_texts():
    """The texts of the drafts in the folder, as a recovering window reads them."""
    found = []
    for path in glob.glob(os.path.join(FOLDER, "*.draft")):
        with open(path, encoding="utf-8") as f:
            header = json.loads(f.readline())
            body = json.loads(f.read())
        found.append((header["entries"], [e["text"] for e in body["entries"]]))
    return found


def lock_is_free():
    for path in glob.glob(os.path.join(FOLDER, "*.lock")):
        with open(path) as f:
            try:
                fcntl.flock(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
            except OSError:
                return False
    return True


def start_program():
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    return subprocess.Popen([os.environ["ZELTA_PROGRAM"]], env=env)


ALT_L = 64     # a key code (presses and releases take codes, not symbols)


def alt(letter_key):
    pyatspi.Registry.generateKeyboardEvent(ALT_L, None, pyatspi.KEY_PRESS)
    pump(0.05)
    pyatspi.Registry.generateKeyboardEvent(ord(letter_key), None, pyatspi.KEY_SYM)
    pump(0.05)
    pyatspi.Registry.generateKeyboardEvent(ALT_L, None, pyatspi.KEY_RELEASE)
    pump(0.3)


def main():
    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused")
    first = start_program()
    app = wait_for("the first window", lambda: application(first.pid), 30)
    playlist = app and playlist_of(app)
    if not playlist:
        first.kill()
        return report()
    activate(app, playlist)
    add = pyatspi.findDescendant(app, lambda a: a.getRoleName() == "push button" and a.name == "Add")
    add.queryAction().doAction(0)
    wait_for("the editor", lambda: ("object:state-changed:focused", "Row text") in heard[-1:])
    letter(TEXT)
    key("Return")
    wait_for("the draft", lambda: draft_texts() == [(1, [TEXT])], 15)
    first.send_signal(signal.SIGKILL)
    first.wait()
    if not lock_is_free():
        failures.append("the killed window's lock is still held")
    if draft_texts() != [(1, [TEXT])]:
        failures.append("draft after the kill: %r" % draft_texts())
        return report()

    second = start_program()
    try:
        app = wait_for("the second window", lambda: application(second.pid), 30)
        playlist = app and playlist_of(app)
        if not playlist:
            return report()
        if playlist.childCount != 0:
            failures.append("the second window did not start empty")
        activate(app, playlist)
        alt("f")
        # Recover Unsaved Playlist...'s letter is its own: U takes it.
        letter("u")
        wait_for("the list of drafts", lambda: pyatspi.findDescendant(
            app, lambda a: a.getRoleName() == "dialog"))
        pump(0.5)
        key("Return")           # opens the newest, which is selected
        wait_for("the recovered row", lambda: playlist.childCount == 1)
        if playlist.childCount == 1 and TEXT not in playlist.getChildAtIndex(0).name:
            failures.append("recovered row: %r" % playlist.getChildAtIndex(0).name)
    finally:
        second.terminate()
        second.wait()
    return report()


if __name__ == "__main__":
    sys.exit(main())
