"""Runs a program of examples/ under Wine in a private Xvfb, from a fresh copy of
the data folder it reads, as a newcomer would run it: it must show a picture (its
window's client area holds more than one colour), and what the example is about,
as told: the data folder's pictures where it draws them, its picture moving, its
sound played into the sound device. It must end by itself and leave no tracked
block in its log's memory dump. tools/wine_exec.sh's verdict on the program (its
exit code 0, the memory dump written at its end, nothing left running) is the
test's, failed too when something told was not seen or a leak was.
  run_example.py --tools T --data D --work W --title TITLE [--with FILE]
                 [--shows PICTURE@X,Y]... [--moving] [--plays SOUND]... PROGRAM [ARGS]"""

import argparse
import functools
import os
import shutil
import sys

from PIL import Image, ImageChops

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "game", "end_to_end"))
from memory_dump import live_blocks_in_last_dump  # noqa: E402
from played_sound import WINDOW_SECONDS, keep_played_sound_in, loudest_in_wave, loudest_played  # noqa: E402
from x_session import ProgramEnded, XSession, add_end_sign_arguments, end_sign_arguments  # noqa: E402

# Backstops far above a run's seconds on a busy machine.
WINDOW_BACKSTOP = 120
END_BACKSTOP = 240
CLIENT_SIZE = (640, 480)
# A drawn picture: this share of its box within this much of the expected colour
# (its text over the map or a picture left out takes far more).
PIXEL_TOLERANCE = 12
SHARE_MATCHED = 0.9
# A sound heard: what was played was once at least this share as loud as its file.
LOUDNESS_SHARE = 0.75


def shows_a_picture(shot):
    return shot.getcolors(maxcolors=1) is None


def greatest_band(image):
    return functools.reduce(ImageChops.lighter, image.split())


def expected_screen(data, shown):
    """The screen the pictures make drawn in their order on black, their pure black
    left out as the examples draw their characters; and each one's box."""
    screen, boxes = Image.new("RGB", CLIENT_SIZE), []
    for path, (x, y) in shown:
        picture = Image.open(os.path.join(data, path)).convert("RGB")
        screen.paste(picture, (x, y), greatest_band(picture).point(lambda v: 255 if v else 0))
        boxes.append((x, y, x + picture.width, y + picture.height))
    return screen, boxes


def shows_pictures(shot, expected, boxes):
    close = greatest_band(ImageChops.difference(shot, expected)).point(lambda v: 255 if v <= PIXEL_TOLERANCE else 0)
    return all(close.crop(box).histogram()[255] >= SHARE_MATCHED * (box[2] - box[0]) * (box[3] - box[1])
               for box in boxes)


def picture_at(text):
    path, point = text.rsplit("@", 1)
    return path, tuple(int(v) for v in point.split(","))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--title", required=True)
    parser.add_argument("--with", dest="extra", action="append", default=[], help="a file copied into the work folder")
    parser.add_argument("--shows", type=picture_at, action="append", default=[],
                        help="PICTURE@X,Y: a picture of the data folder drawn at that point, its black left out")
    parser.add_argument("--moving", action="store_true", help="its picture changes")
    parser.add_argument("--plays", action="append", default=[], help="a WAVE file of the data folder it plays")
    parser.add_argument("program")
    parser.add_argument("args", nargs="*")
    add_end_sign_arguments(parser)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    shutil.copytree(args.data, args.work)
    for extra in args.extra:
        shutil.copy(extra, args.work)
    output = os.path.join(os.path.dirname(args.work), os.path.basename(args.work) + ".out")
    played = args.work + ".sound"
    keep_played_sound_in(played)
    expected, boxes = expected_screen(args.data, args.shows)
    looks = [("a picture in its window", shows_a_picture)]
    if args.shows:
        looks.append(("the pictures %s" % " ".join("%s at %d,%d" % (p, *at) for p, at in args.shows),
                      lambda shot: shows_pictures(shot, expected, boxes)))
    if args.moving:   # against the shot the looks before it ended on
        looks.append(("its picture moving", lambda later: shows_a_picture(later) and ImageChops.difference(
            later, shot).getbbox() is not None))
    session = XSession(args.tools, client_size=CLIENT_SIZE)
    code, unseen = None, looks[0][0]
    try:
        session.start_display()
        session.start_program(args.program, args.work, output, args.args, end_sign_arguments(args))
        try:
            session.find_window(args.title, WINDOW_BACKSTOP)
            for unseen, look in looks:
                shot = session.wait_for(unseen, look, WINDOW_BACKSTOP)
            unseen = None
        except ProgramEnded:
            pass   # ended before all was seen: its verdict and the lines below say so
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
    if unseen:
        print("not seen in its window: " + unseen, flush=True)
        return code or 1
    for sound in args.plays:
        heard, own = loudest_played(played), loudest_in_wave(os.path.join(args.data, sound))
        if heard < LOUDNESS_SHARE * own:
            print("%s was not played: the loudest %g s played was %.3f full scale (RMS), the file's %.3f"
                  % (sound, WINDOW_SECONDS, heard, own), flush=True)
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
