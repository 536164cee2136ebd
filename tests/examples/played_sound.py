"""What a program under Wine plays, kept: for one run ALSA's default device becomes
a file that keeps every sample played into it (ALSA reads
$XDG_CONFIG_HOME/alsa/asoundrc after the prefix's ~/.asoundrc, whose default
plays into nothing), and a sound file is told apart in it by its loudness."""

import array
import glob
import os
import re
import shutil
import wave

WINDOW_SECONDS = 0.02
SAMPLE_TYPES = {"FLOAT_LE": ("f", 1.0), "S16_LE": ("h", 32768.0)}


def keep_played_sound_in(folder):
    """Sets this process's environment, which the program inherits, so that what
    it plays goes to files of the folder named by their format."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "alsa"))
    with open(os.path.join(folder, "alsa", "asoundrc"), "w") as f:
        # Appended: each opening of the device adds to the file of its format.
        f.write('pcm.!default { type file slave.pcm null file "%s/played-%%r-%%c-%%f.raw" '
                'format raw truncate false }\n' % folder)
    os.environ["XDG_CONFIG_HOME"] = folder


def loudest_window(samples, scale, rate, channels):
    """The root mean square of the loudest WINDOW_SECONDS of the samples, full scale 1."""
    window = int(rate * WINDOW_SECONDS) * channels
    loudest = max((sum(v * v for v in samples[at:at + window]) for at in range(0, len(samples) - window + 1, window)),
                  default=0.0)
    return (loudest / window) ** 0.5 / scale


def loudest_played(folder):
    """The loudest WINDOW_SECONDS of what was played (0 when nothing was)."""
    loudest = 0.0
    for path in glob.glob(os.path.join(folder, "played-*.raw")):
        rate, channels, kind = re.match(r"played-(\d+)-(\d+)-(\w+)\.raw$", os.path.basename(path)).groups()
        if kind not in SAMPLE_TYPES:
            raise RuntimeError("%s: samples of an unread format" % path)
        samples = array.array(SAMPLE_TYPES[kind][0])
        with open(path, "rb") as f:
            data = f.read()
        samples.frombytes(data[:len(data) - len(data) % samples.itemsize])
        loudest = max(loudest, loudest_window(samples, SAMPLE_TYPES[kind][1], int(rate), int(channels)))
    return loudest


def loudest_in_wave(path):
    """The loudest WINDOW_SECONDS of a 16-bit PCM WAVE file."""
    with wave.open(path) as f:
        if f.getsampwidth() != 2:
            raise RuntimeError("%s: not 16-bit" % path)
        return loudest_window(array.array("h", f.readframes(f.getnframes())), 32768.0, f.getframerate(),
                              f.getnchannels())
