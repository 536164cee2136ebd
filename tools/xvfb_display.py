"""Starting a private Xvfb and learning its display number, for the scripts that
run Windows programs on a display of their own.
  xvfb_display.py COMMAND [args...]   runs the command on one (see main)"""

import os
import select
import signal
import subprocess
import sys
import time

from wine_run_processes import dies_with_this_process

XVFB_COMMAND = ["Xvfb", "-screen", "0", "1024x768x24", "-nolisten", "tcp"]


def start_xvfb(backstop, **popen_args):
    """An Xvfb that picks a free display; (process, ":N"), or (process, None) when
    it gave no number within backstop seconds (then it has been killed)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(XVFB_COMMAND + ["-displayfd", str(write_end)], pass_fds=(write_end,),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            **popen_args)
    os.close(write_end)
    # Read up to the line end: Xvfb writes the number and the line end apart,
    # and a pipe closed in between would end it with SIGPIPE.
    text = b""
    deadline = time.time() + backstop
    while not text.endswith(b"\n") and time.time() < deadline:
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.time()))
        chunk = os.read(read_end, 32) if ready else b""
        if not chunk:
            break
        text += chunk
    os.close(read_end)
    number = text.decode().strip() if text.endswith(b"\n") else ""
    if not number:
        xvfb.kill()
        return xvfb, None
    return xvfb, ":" + number


def main():
    """xvfb_display.py COMMAND [args...]: runs the command on a private Xvfb (a
    Wine prefix's creation needs a display), which ends with it; the command's
    status. A SIGTERM, SIGINT or SIGHUP ends the command, then the display."""
    xvfb, display = start_xvfb(60, preexec_fn=dies_with_this_process(signal.SIGTERM))
    if display is None:
        print("xvfb_display: Xvfb gave no display number within 60 s", file=sys.stderr)
        return 2
    command = subprocess.Popen(sys.argv[1:], env=dict(os.environ, DISPLAY=display),
                               preexec_fn=dies_with_this_process(signal.SIGTERM))
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda signum, frame: command.terminate())
    status = command.wait()
    xvfb.terminate()
    xvfb.wait()
    return status


if __name__ == "__main__":
    raise SystemExit(main())
