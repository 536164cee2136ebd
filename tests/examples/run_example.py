"""Runs a program of examples/ under Wine in a private Xvfb, from a fresh copy of
the data folder it reads, as a newcomer would run it: it must show a picture (its
window's client area holds more than one colour), end by itself, and leave no
tracked block in its log's memory dump. tools/wine_exec.sh's verdict on the
program (its exit code 0, the memory dump written at its end, nothing left
running) is the test's, failed too when no picture or a leak was seen.
  run_example.py --tools T --data D --work W --title TITLE [--with FILE] PROGRAM [ARGS]"""

import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "game", "end_to_end"))
from memory_dump import live_blocks_in_last_dump  # noqa: E402
from x_session import ProgramEnded, XSession, add_end_sign_arguments, end_sign_arguments  # noqa: E402

# Backstops far above a run's seconds on a busy machine.
WINDOW_BACKSTOP = 120
END_BACKSTOP = 240


def shows_a_picture(shot):
    return shot.getcolors(maxcolors=1) is None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--title", required=True)
    parser.add_argument("--with", dest="extra", action="append", default=[], help="a file copied into the work folder")
    parser.add_argument("program")
    parser.add_argument("args", nargs="*")
    add_end_sign_arguments(parser)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    shutil.copytree(args.data, args.work)
    for extra in args.extra:
        shutil.copy(extra, args.work)
    output = os.path.join(os.path.dirname(args.work), os.path.basename(args.work) + ".out")
    session = XSession(args.tools, client_size=(640, 480))
    code, drew = None, False
    try:
        session.start_display()
        session.start_program(args.program, args.work, output, args.args, end_sign_arguments(args))
        try:
            session.find_window(args.title, WINDOW_BACKSTOP)
            session.wait_for("a picture in its window", shows_a_picture, WINDOW_BACKSTOP)
            drew = True
        except ProgramEnded:
            pass   # ended before a picture was seen: its verdict and the lines below say so
        except (AssertionError, RuntimeError) as failure:
            print(failure.args[0], flush=True)
        code = session.wait_program_exit(END_BACKSTOP)
    finally:
        session.stop()
        with open(output, errors="replace") as f:
            print(f.read(), flush=True)
    if code is None:
        print("the program did not end within %d s" % END_BACKSTOP, flush=True)
        return 1
    if not drew:
        print("no picture was seen in its window", flush=True)
        return code or 1
    if code == 0:
        with open(os.path.join(args.work, "Log.txt"), encoding="cp932", errors="replace") as f:
            left = live_blocks_in_last_dump(f.read())
        if left:
            print("tracked blocks left at its end:\n" + "\n".join(left), flush=True)
            return 1
    return code


if __name__ == "__main__":
    sys.exit(main())
