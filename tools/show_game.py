#!/usr/bin/env python3
"""Shows a Windows game under Wine where no X display is at hand, for
tools/run_game.sh: on a private Xvfb that picks a free display number (as each
test's does), through tools/wine_exec.sh; writes a screenshot after a delay,
then closes the game as a player would (Alt+F4 to its window) and waits for its
end. Only this game ends: other programs of the prefix (a test run at the same
moment) go on. The game's verdict is the script's: a game that ends normally
leaves no failure line.
  show_game.py --screenshot FILE [--delay SECONDS] GAME.exe [args...]"""

import argparse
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


def say(text):
    print("[korvo] " + text, file=sys.stderr, flush=True)


def xdotool(display, *args):
    return subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, check=False)


def close_game(display, game):
    """Alt+F4 to the game's visible window, once there is one; False when none showed."""
    deadline = time.time() + WINDOW_BACKSTOP
    while game.poll() is None and time.time() < deadline:
        windows = xdotool(display, "search", "--onlyvisible", "--name", ".").stdout.split()
        if windows:
            # No window manager runs here: give the window the focus, as a click would.
            xdotool(display, "windowfocus", "--sync", windows[-1])
            xdotool(display, "key", "alt+F4")
            return True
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
