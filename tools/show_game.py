#!/usr/bin/env python3
"""Shows a Windows game under Wine where no X display is at hand, for
tools/run_game.sh: on a private Xvfb that picks a free display number (as each
test's does), through tools/wine_exec.sh. Once the game's window shows a picture
(not one colour: its first frame is drawn) that picture is written as the
screenshot; then the game is closed as a player closes its window, and its end
waited for. Only this game ends: other programs of the prefix (a test run at the
same moment) go on. The game's verdict is the script's: a game that ends
normally leaves no failure line.

Stopped (SIGTERM, SIGHUP, SIGINT) it ends the game and everything the run
started, and its Xvfb; killed outright, the run and the Xvfb get SIGTERM as this
process dies. A game that ends before its first frame gets no screenshot, and
when another copy of it runs on the same prefix the script says that the game
refused to start as a second instance.
  show_game.py --screenshot FILE [--first-frame-backstop SECONDS] GAME.exe [args...]
A game that shows no frame within the backstop (180 s) is closed, and the command
fails."""

import argparse
import ctypes
import os
import re
import signal
import subprocess
import sys
import threading
import time

from wine_run_processes import dies_with_this_process, environment, has_entry, living_processes, process_name
from xvfb_display import start_xvfb

HERE = os.path.dirname(os.path.abspath(__file__))
# Backstops: Xvfb answers at once, a game draws its first frame within seconds
# (a first run on a cold prefix takes longer) and a closed game ends within
# seconds; these are far above that on a machine whose processors are all busy.
DISPLAY_BACKSTOP = 60
FIRST_FRAME_BACKSTOP = 180
END_BACKSTOP = 120
# A stopped run ends its program and what it started, giving each a grace and a
# kill (tools/wine_run_program.py); far above that.
STOP_BACKSTOP = 180
POLL_SECONDS = 0.25
CLIENT_MESSAGE = 33


def say(text):
    try:
        print("[korvo] " + text, file=sys.stderr, flush=True)
    except OSError:
        pass   # the terminal has gone (SIGHUP): the ending goes on all the same


# -- the game's window ----------------------------------------------------------
def visible_windows(display):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=dict(os.environ, DISPLAY=display),
                           capture_output=True, text=True, check=False)
    return [int(window) for window in found.stdout.split()]


def is_one_colour(picture):
    """Whether a window's picture shows one colour inside its frame (its inner
    part, a tenth of each side in from every edge: a frame Wine draws, a client
    edge, is never the game's picture)."""
    counted = subprocess.run(["convert", picture, "-gravity", "center", "-crop", "80x80%+0+0", "+repage", "-format",
                              "%k", "info:"], capture_output=True, text=True, check=False)
    return counted.returncode != 0 or counted.stdout.strip() == "1"


def take_first_frame(display, screenshot):
    """Writes the picture of a window of the display that shows more than one
    colour to the screenshot file; False while none does."""
    scratch = screenshot + ".part.png"
    for window in visible_windows(display):
        shot = subprocess.run(["import", "-window", str(window), scratch], env=dict(os.environ, DISPLAY=display),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        if shot.returncode == 0 and not is_one_colour(scratch):
            os.replace(scratch, screenshot)
            return True
    if os.path.exists(scratch):
        os.remove(scratch)
    return False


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


# -- the run --------------------------------------------------------------------
class GameRun:
    """The game's run through tools/wine_exec.sh on the display. The run gets
    SIGTERM should this process die, and then ends the game and what it started.
    Its error output is passed on but for the line with which an X client of the
    prefix's session (the desktop's explorer, shared with later programs) ends
    once this display goes."""

    def __init__(self, game, game_args, display):
        self.display = display
        self.process = subprocess.Popen(["bash", os.path.join(HERE, "wine_exec.sh"), game] + game_args,
                                        env=dict(os.environ, KORVO_WINE_DISPLAY=display), stderr=subprocess.PIPE,
                                        preexec_fn=dies_with_this_process(signal.SIGTERM))
        self.display_gone = re.compile(rb"X connection to %s broken \(explicit kill or server shutdown\)\.\r?\n"
                                       % re.escape(display.encode()))
        self.passer = threading.Thread(target=self._pass_on_errors, daemon=True)
        self.passer.start()

    def _pass_on_errors(self):
        for line in self.process.stderr:
            if self.display_gone.fullmatch(line):
                continue
            try:
                sys.stderr.buffer.write(line)
                sys.stderr.flush()
            except OSError:
                pass

    def ended(self):
        return self.process.poll() is not None

    def wait(self, backstop, stopped):
        """The run's exit status once it has ended; None after the backstop or once stopped."""
        deadline = time.time() + backstop
        while not self.ended():
            if stopped or time.time() > deadline:
                return None
            time.sleep(POLL_SECONDS)
        # Its error output may still be held by what the session keeps running.
        self.passer.join(1)
        return self.process.returncode

    def stop(self):
        """Ends the run, which ends the game and what it started; its exit status."""
        self.process.terminate()
        try:
            return self.process.wait(STOP_BACKSTOP)
        except subprocess.TimeoutExpired:
            # Its relay dies with it, and Wine then ends the game's job.
            self.process.kill()
            return self.process.wait()


def wine_prefix_of(game):
    """The Wine prefix wine_exec.sh runs the game in (by its architecture)."""
    with open(game, "rb") as f:
        header = f.read(4096)
    at = int.from_bytes(header[60:64], "little")
    arch = "win64" if header[at + 4:at + 6] == b"\x64\x86" else "win32"
    found = subprocess.run(["bash", os.path.join(HERE, "wine_prefix.sh"), "--env", arch], capture_output=True,
                           text=True, check=False)
    match = re.search(r'^export WINEPREFIX="(.*)"$', found.stdout, re.M)
    return match.group(1) if match else None


def other_copies(game, also=()):
    """The pids of copies of the game (or of programs named in also) that run on
    the Wine prefix it runs on."""
    prefix = wine_prefix_of(game)
    names = {process_name(game)} | {process_name(name) for name in also}
    return sorted(pid for pid, (comm, _) in living_processes().items()
                  if comm in names and prefix and has_entry(environment(pid), "WINEPREFIX", prefix))


def show(run, args, stopped):
    """Screenshot, close and end of the game; the command's exit status."""
    deadline = time.time() + args.first_frame_backstop
    while not stopped and not run.ended():
        if take_first_frame(run.display, args.screenshot):
            say("screenshot: %s" % args.screenshot)
            break
        if time.time() > deadline:
            say("the game drew no frame within %d s (no window, or one of a single colour); closing it"
                % args.first_frame_backstop)
            break
        time.sleep(POLL_SECONDS)
    shot = os.path.exists(args.screenshot)
    if not stopped and run.ended() and not shot:
        status = run.wait(0, stopped)
        name = os.path.basename(args.game)
        copies = other_copies(args.game)
        if copies:
            say("%s refused to start as a second instance: another copy runs on this Wine prefix (pid %s), and the "
                "game runs once per Windows desktop (one Wine prefix is one desktop); close that copy first"
                % (name, ", ".join(map(str, copies))))
        else:
            say("%s ended before it drew a frame: no screenshot" % name)
        return status or 1
    if not stopped and not run.ended():
        ask_windows_to_close(run.display, visible_windows(run.display))
    status = run.wait(END_BACKSTOP, stopped)
    if stopped:
        return None
    if status is None:
        say("the game did not end within %d s of its close; stopping it" % END_BACKSTOP)
        status = run.stop()
    return status if shot else status or 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--first-frame-backstop", type=int, default=FIRST_FRAME_BACKSTOP)
    parser.add_argument("game")
    parser.add_argument("args", nargs=argparse.REMAINDER)
    args = parser.parse_args()

    stopped = []
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda signum, frame: stopped.append(signum))
    if os.path.exists(args.screenshot):
        os.remove(args.screenshot)   # a screenshot left by an earlier game is no picture of this one
    xvfb, display = start_xvfb(DISPLAY_BACKSTOP, preexec_fn=dies_with_this_process(signal.SIGTERM))
    if display is None:
        say("Xvfb gave no display number within %d s" % DISPLAY_BACKSTOP)
        return 2
    try:
        run = GameRun(args.game, args.args, display)
        status = show(run, args, stopped)
        if stopped:
            say("stopped by %s; ending the game and what it started" % signal.Signals(stopped[0]).name)
            run.stop()
            status = 128 + stopped[0]
    finally:
        xvfb.terminate()
        xvfb.wait()
    return status


if __name__ == "__main__":
    sys.exit(main())
