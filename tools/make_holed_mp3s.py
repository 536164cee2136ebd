#!/usr/bin/env python3
"""Holes in MP3 files as incomplete downloads and bad sectors leave them.

   make_holed_mp3s.py SOURCE... OUTPUT-DIR

Each SOURCE (an MP3 file, or MPEG audio in a WAVE file) gets six holes, one a
file: zeros, 0xFF bytes and random bytes, each written over the sound and put
into it, 2,000, 4,096 or 16,384 bytes at a quarter or the middle of the audio
(every size at both places across the six). An inserted hole in a WAVE file
grows its data chunk. Prints one line a file made: NAME EXTENSION."""
import os
import random
import struct
import sys

SIZES = [2000, 4096, 16384]
PLACES = [("quarter", 1), ("middle", 2)]
FILLS = ["zeros", "ff", "junk"]


def audio_start(data, wave):
    """Where the sound begins: past the data chunk's header, or an ID3v2 tag."""
    if wave:
        return data.index(b"data") + 8
    if data[:3] == b"ID3":
        return 10 + sum((b & 0x7F) << (7 * (3 - i)) for i, b in enumerate(data[6:10]))
    return 0


def main():
    *sources, out = sys.argv[1:]
    rand = random.Random(93)
    for source in sources:
        data = open(source, "rb").read()
        base, ext = os.path.splitext(os.path.basename(source))
        wave = ext == ".wav"
        start = audio_start(data, wave)
        variant = 0
        for fill in FILLS:
            for mode in ("over", "in"):
                size = SIZES[variant % 3]
                place, quarters = PLACES[variant % 2]
                variant += 1
                at = start + (len(data) - start) * quarters // 4
                hole = {"zeros": bytes(size), "ff": b"\xff" * size,
                        "junk": bytes(rand.randrange(256) for _ in range(size))}[fill]
                holed = bytearray(data[:at] + hole + data[at + (size if mode == "over" else 0):])
                if wave and mode == "in":
                    chunk = data.index(b"data")
                    struct.pack_into("<I", holed, 4, struct.unpack_from("<I", data, 4)[0] + size)
                    struct.pack_into("<I", holed, chunk + 4, struct.unpack_from("<I", data, chunk + 4)[0] + size)
                name = f"{base}_{fill}_{mode}_{size}_{place}"
                open(os.path.join(out, name + ext), "wb").write(holed)
                print(name, ext[1:])


if __name__ == "__main__":
    main()
