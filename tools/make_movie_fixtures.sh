#!/usr/bin/env bash
# Makes the movies the Windows movie tests play, encoded by the Debian GStreamer
# tools (10 frames a second but where said):
#   flat_colour.avi     Motion-JPEG, 64x48, one second of a flat colour (red 0x30,
#                       green 0x60, blue 0xa0);
#   scrolling_bars.avi  Motion-JPEG, 64x48, three seconds of colour bars scrolling
#                       4 pixels a frame;
#   sliding_bars.avi    Motion-JPEG, 64x48, three seconds of colour bars sliding 2
#                       pixels a frame: 30 frames, each another picture (the bars
#                       come round in 32);
#   odd_size_444.ogv    Ogg Theora, 161x97 (the encoder's choice of layout, 4:4:4),
#                       five frames of the test card at its own rate;
#   odd_size_420.ogv    Ogg Theora, 91x51, 4:2:0, five frames of the test card;
# by ffmpeg, one second of its test card at 160x120 with a 440 Hz tone:
#   tone_pcm.avi        Motion-JPEG with 16-bit PCM;
#   tone_wma.wmv        WMV2 with WMA2;
#   jingle_stereo.ogv   Theora with a Vorbis soundtrack of 1.0 s at 44.1 kHz stereo,
#   jingle_mono.ogv     and of 0.3 s at 22.05 kHz mono, under two seconds of
#                       picture;
#   jingle_as_long.ogv  of 1.0 s at 48 kHz mono under one second of picture;
#   jingle_longer.ogv   of 1.0 s at 32 kHz stereo under 0.6 s of picture:
#                       each soundtrack is one Ogg page after its two header
#                       pages, the last of the stream (checked here);
#   numbered_pcm.avi    Motion-JPEG with 16-bit PCM,
#   numbered_silent.avi Motion-JPEG alone and
#   numbered_wma.wmv    WMV2 with WMA2: two seconds of 25 frames a second, 160x120,
#                       each frame's number 0..49 drawn as eight bars 20 pixels
#                       wide, left to right from the lowest bit, white for 1 and
#                       black for 0 (ffmpeg's own decode checked here);
# and for each Theora movie its frames as GStreamer decodes them (.bgrx: 32-bit
# blue, green, red, unused; rows of the picture's width, frame after frame).
#   tools/make_movie_fixtures.sh OUTPUT-DIR
#   tools/make_movie_fixtures.sh --decode MOVIE.ogv OUTPUT.bgrx   one movie's decode
set -euo pipefail

decode_theora() {  # movie output
  gst-launch-1.0 -q filesrc location="$1" ! oggdemux ! theoradec ! videoconvert \
    ! video/x-raw,format=BGRx ! filesink location="$2" >/dev/null
}

if [ "${1:-}" = --decode ]; then
  decode_theora "$2" "$3"
  exit 0
fi

out="$1"
mkdir -p "$out"
gst-launch-1.0 -q videotestsrc num-buffers=10 pattern=solid-color foreground-color=0xff3060a0 \
  ! video/x-raw,format=I420,width=64,height=48,framerate=10/1 \
  ! jpegenc quality=95 ! avimux ! filesink location="$out/flat_colour.avi" >/dev/null
gst-launch-1.0 -q videotestsrc num-buffers=30 pattern=smpte horizontal-speed=4 \
  ! video/x-raw,format=I420,width=64,height=48,framerate=10/1 \
  ! jpegenc quality=95 ! avimux ! filesink location="$out/scrolling_bars.avi" >/dev/null
gst-launch-1.0 -q videotestsrc num-buffers=30 pattern=smpte horizontal-speed=2 \
  ! video/x-raw,format=I420,width=64,height=48,framerate=10/1 \
  ! jpegenc quality=95 ! avimux ! filesink location="$out/sliding_bars.avi" >/dev/null
gst-launch-1.0 -q videotestsrc num-buffers=5 ! video/x-raw,width=161,height=97 \
  ! theoraenc ! oggmux ! filesink location="$out/odd_size_444.ogv" >/dev/null
gst-launch-1.0 -q videotestsrc num-buffers=5 ! video/x-raw,format=I420,width=91,height=51 \
  ! theoraenc ! oggmux ! filesink location="$out/odd_size_420.ogv" >/dev/null
tone() {  # output codec-args...
  local output="$1"; shift
  ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=1 \
    -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "$@" "$output"
}
tone "$out/tone_pcm.avi" -c:v mjpeg -q:v 3 -c:a pcm_s16le
tone "$out/tone_wma.wmv" -c:v wmv2 -c:a wmav2
jingle() {  # output seconds rate channels [picture-seconds]
  ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=160x120:rate=10:duration=${5:-2}" \
    -f lavfi -i "sine=frequency=660:sample_rate=$3:duration=$2" -ac "$4" -c:v libtheora -c:a libvorbis "$1"
  python3 - "$1" <<'PY'
import struct, sys
data, at, pages = open(sys.argv[1], "rb").read(), 0, {}
while at < len(data):
    segments = data[at + 27:at + 27 + data[at + 26]]
    serial = struct.unpack("<I", data[at + 14:at + 18])[0]
    pages.setdefault(serial, []).append(data[at + 27 + len(segments) + 1:][:6])
    at += 27 + len(segments) + sum(segments)
vorbis = [kinds for kinds in pages.values() if kinds[0] == b"vorbis"]
if len(vorbis) != 1 or len(vorbis[0]) != 3:
    sys.exit(sys.argv[1] + ": the soundtrack is not one page after its headers")
PY
}
jingle "$out/jingle_stereo.ogv" 1.0 44100 2
jingle "$out/jingle_mono.ogv" 0.3 22050 1
jingle "$out/jingle_as_long.ogv" 1.0 48000 1 1
jingle "$out/jingle_longer.ogv" 1.0 32000 2 0.6
numbered() {  # output codec-args...
  local output="$1"; shift
  ffmpeg -loglevel error -y -f lavfi -i "color=c=black:size=160x120:rate=25:duration=2,format=gray,\
geq=lum='if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16)'" "$@" "$output"
  ffmpeg -loglevel error -i "$output" -vf format=gray,crop=160:1:0:60 -f rawvideo -pix_fmt gray - | python3 -c '
import sys
row = sys.stdin.buffer.read()
numbers = [sum(1 << bit for bit in range(8) if row[at + bit * 20 + 10] > 128) for at in range(0, len(row), 160)]
if sorted(set(numbers)) != list(range(50)) or numbers != sorted(numbers):
    sys.exit(sys.argv[1] + ": the frames are not numbered 0..49 in order: %s" % numbers)' "$output"
}
numbered "$out/numbered_pcm.avi" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 \
  -c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_s16le
numbered "$out/numbered_silent.avi" -c:v mjpeg -q:v 3 -pix_fmt yuvj420p
numbered "$out/numbered_wma.wmv" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 \
  -c:v wmv2 -q:v 3 -pix_fmt yuv420p -c:a wmav2
for movie in odd_size_444 odd_size_420; do
  decode_theora "$out/$movie.ogv" "$out/$movie.bgrx"
done
