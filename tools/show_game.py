#!/usr/bin/env python3
"""Shows a Windows game under Wine where no X display is at hand, for
tools/run_game.sh: on a private Xvfb that picks a free display number (as each
test's does), through tools/wine_exec.sh; writes a screenshot after a delay,
then closes the game as a player closes its window and waits for its end. Only
this game ends: other programs of the prefix (a test run at the same moment) go
on. The game's verdict is the script's: a game that ends normally leaves no
failure line.
  show_game.py --screenshot FILE [--delay SECONDS] GAME.exe [args...]"""

import argparse
import ctypes
import os
import signal
import subprocess
import sys
import time

from xvfb_display import start_xvfb

HERE = os.path.dirname(os.path.abspath(__file__))
# Backstops: Xvfb answers at once and a closed game ends within seconds; these
# are far above that on a machine whose processors are all busy.
DISPLAY_BACKSTOP = 60
WINDOW_BACKSTOP = 60
END_BACKSTOP = 120
CLIENT_MESSAGE = 33


def say(text):
    print("[korvo] " + text, file=sys.stderr, flush=True)


def visible_windows(display):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=dict(os.environ, DISPLAY=display),
                           capture_output=True, text=True, check=False)
    return [int(window) for window in found.stdout.split()]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def ask_windows_to_close(display, windows):
    """Sends each window the close request a window manager sends (WM_DELETE_WINDOW),
    which Wine hands to that window alone as a close from its system menu; a key
    press such as Alt+F4 would go to whatever window Wine's one desktop has in
    front, perhaps another program's."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        return False
    protocols = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    for window in windows:
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = protocols
        event.xclient.format = 32
        event.xclient.data[0] = delete
        event.xclient.data[1] = 0   # CurrentTime
        x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)
    return True


def close_game(display, game):
    """Asks the game's windows to close, once it shows one; False when none showed."""
    deadline = time.time() + WINDOW_BACKSTOP
    while game.poll() is None and time.time() < deadline:
        windows = visible_windows(display)
        if windows:
            return ask_windows_to_close(display, windows)
        time.sleep(0.5)
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--delay", type=float, default=8)
    parser.add_argument("game")
    parser.add_argument("args", nargs=argparse.REMAINDER)
    args = parser.parse_args()

    xvfb, display = start_xvfb(DISPLAY_BACKSTOP)
    if display is None:
        say("Xvfb gave no display number within %d s" % DISPLAY_BACKSTOP)
        return 2
    try:
        game = subprocess.Popen(["bash", os.path.join(HERE, "wine_exec.sh"), args.game] + args.args,
                                env=dict(os.environ, KORVO_WINE_DISPLAY=display))
        time.sleep(args.delay)
        shot = subprocess.run(["import", "-window", "root", args.screenshot], env=dict(os.environ, DISPLAY=display))
        if shot.returncode == 0:
            say("screenshot: %s" % args.screenshot)
        if game.poll() is None and not close_game(display, game):
            say("the game showed no window within %d s" % WINDOW_BACKSTOP)
        try:
            status = game.wait(END_BACKSTOP)
        except subprocess.TimeoutExpired:
            # The script's own traps end its program and what that started, and nothing else.
            say("the game did not end within %d s of its close; stopping it" % END_BACKSTOP)
            game.send_signal(signal.SIGTERM)
            status = game.wait()
    finally:
        xvfb.terminate()
        xvfb.wait()
    return status


if __name__ == "__main__":
    sys.exit(main())
