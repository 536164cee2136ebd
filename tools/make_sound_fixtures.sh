#!/usr/bin/env bash
# Makes the sound files the sound tests decode.
#
# 1. Two seconds of a stereo sine (440 Hz left, 660 Hz right) as raw 16-bit PCM,
#    and the same encoded as MP3 by the Debian encoder, with an ID3v2 tag in
#    front and an ID3v1 trailer behind.
# 2. The loader matrix (matrix/): short sweeps written the way SoX and lame write
#    them by default (WAVE of every sample kind, plain and extensible, with even
#    and odd sample counts; G.711, ADPCM, Ogg Vorbis, MP3 CBR and VBR), each with
#    SoX's own decode of it beside it (NAME.ref, raw little-endian PCM in the
#    sample kind the library delivers: the file's own for integer PCM, 16-bit
#    signed for everything else). matrix/rows.txt lists one row a line:
#      NAME FILE CHANNELS RATE REF-BITS
#    SoX's MS ADPCM decoder is not the format's (it differs by up to some 50
#    steps from ffmpeg's, which agrees with the platform's codec to the bit):
#    those rows take GStreamer's decode (ffmpeg's decoder) instead. SoX trims
#    neither a CRC-protected MP3 nor one ffmpeg made: those rows take ffmpeg's
#    decode, which does. Further rows: a Wave64 file by SoX, and two Ogg Vorbis
#    chains of files GStreamer wrote whose parts differ in rate or in channels
#    (no reference: they are refused). MP3s with holes in them
#    (tools/make_holed_mp3s.py) take GStreamer's decode of the holed file.
# 3. Files of formats the library has no reader of, by ffmpeg (others/:
#    tools/make_other_format_sounds.sh).
#   tools/make_sound_fixtures.sh OUTPUT-DIR
set -euo pipefail
out="$1"
mkdir -p "$out"
python3 - "$out/sine_stereo_44100.raw" <<'PY'
import math, struct, sys
rate = 44100
with open(sys.argv[1], "wb") as f:
    for i in range(2 * rate):
        left = round(12000 * math.sin(2 * math.pi * 440 * i / rate))
        right = round(12000 * math.sin(2 * math.pi * 660 * i / rate))
        f.write(struct.pack("<hh", left, right))
PY
lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m s -b 128 \
  --add-id3v2 --tt "Korvo test tone" --ta "Korvo" \
  "$out/sine_stereo_44100.raw" "$out/sine_stereo_44100.mp3"

matrix="$out/matrix"
rm -rf "$matrix"
mkdir -p "$matrix"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# SoX without dither and with its fixed random numbers: the same bytes every run.
soxq() { sox -R -D -V1 "$@"; }

# A 16-bit sweep of FRAMES frames (one falling sweep a channel beyond the first).
source_sweep() { # RATE CHANNELS FRAMES -> path
  local path="$work/src_$1_$2_$3.wav"
  if [ ! -f "$path" ]; then
    local tones=(sine 200-3000)
    [ "$2" -ge 2 ] && tones+=(sine 3000-200)
    soxq -r "$1" -c "$2" -n -b 16 "$path" synth "$3"s "${tones[@]}" vol 0.5
  fi
  echo "$path"
}

# row NAME RATE CHANNELS FRAMES REF-BITS SOX-OUTPUT-ARGS...: a WAVE or Ogg file by SoX
row() {
  local name="$1" rate="$2" channels="$3" frames="$4" bits="$5"
  shift 5
  local ext=wav
  [[ " $* " == *" -t ogg "* ]] && ext=ogg
  [[ " $* " == *" -t w64 "* ]] && ext=w64
  local file="$name.$ext"
  soxq "$(source_sweep "$rate" "$channels" "$frames")" "$@" "$matrix/$file"
  reference "$name" "$file" "$channels" "$rate" "$bits"
}

# mp3 NAME RATE CHANNELS FRAMES LAME-ARGS...: an MP3 file by lame
mp3() {
  local name="$1" rate="$2" channels="$3" frames="$4"
  shift 4
  lame --quiet "$@" "$(source_sweep "$rate" "$channels" "$frames")" "$matrix/$name.mp3"
  reference "$name" "$name.mp3" "$channels" "$rate" 16
}

# ffmpeg_mp3 NAME RATE CHANNELS FRAMES: an MP3 file by ffmpeg (through lame, its own tag frame)
ffmpeg_mp3() {
  ffmpeg -loglevel error -y -i "$(source_sweep "$2" "$3" "$4")" "$matrix/$1.mp3"
  reference "$1" "$1.mp3" "$3" "$2" 16
}

# ffmpeg's decode of an MP3 row's file (or of another extension's) in place of
# SoX's (16-bit signed). Quiet but for fatal errors: ffmpeg tries tags behind
# some files as frames and says so.
ffmpeg_reference() { # NAME [EXTENSION]
  ffmpeg -loglevel fatal -y -i "$matrix/$1.${2:-mp3}" -f s16le "$matrix/$1.ref"
}

# ffmpeg_row NAME EXTENSION RATE CHANNELS FRAMES FFMPEG-ARGS...: a file by ffmpeg, ffmpeg's decode beside it
ffmpeg_row() {
  local name="$1" ext="$2" rate="$3" channels="$4" frames="$5"
  shift 5
  ffmpeg -loglevel error -y -i "$(source_sweep "$rate" "$channels" "$frames")" "$@" "$matrix/$name.$ext"
  ffmpeg_reference "$name" "$ext"
  echo "$name $name.$ext $channels $rate 16" >> "$matrix/rows.txt"
}

# chain NAME RATE CHANNELS RATE2 CHANNELS2: two Ogg Vorbis files by GStreamer, one after the other
chain() {
  local rate channels
  for part in "$2 $3" "$4 $5"; do
    read -r rate channels <<< "$part"
    gst-launch-1.0 -q audiotestsrc num-buffers=10 samplesperbuffer="$((rate / 10))" \
      ! "audio/x-raw,rate=$rate,channels=$channels" ! audioconvert ! vorbisenc ! oggmux \
      ! filesink location="$work/part.ogg"
    cat "$work/part.ogg" >> "$matrix/$1.ogg"
  done
  echo "$1 $1.ogg $3 $2 16" >> "$matrix/rows.txt"
}

# SoX's decode of a file, as raw PCM of the given bits (8 unsigned, else signed)
reference() { # NAME FILE CHANNELS RATE BITS
  local encoding=signed
  [ "$5" = 8 ] && encoding=unsigned
  soxq "$matrix/$2" -t raw -e "$encoding" -b "$5" "$matrix/$1.ref"
  echo "$1 $2 $3 $4 $5" >> "$matrix/rows.txt"
}

# GStreamer's decode of a row's file in place of SoX's (16-bit signed)
gst_reference() { # NAME [EXTENSION]
  local parse=(wavparse !)
  [ "${2:-wav}" = wav ] || parse=()
  gst-launch-1.0 -q filesrc location="$matrix/$1.${2:-wav}" ! "${parse[@]}" decodebin ! audioconvert \
    ! audio/x-raw,format=S16LE ! filesink location="$matrix/$1.ref"
}

#   name                      rate  ch frames bits  output
row u8_mono_8000_even         8000   1 4000   8     -e unsigned -b 8
row u8_stereo_22050_odd      22050   2 4411   8     -e unsigned -b 8
row s16_mono_44100_odd       44100   1 4411   16    -b 16
row s16_stereo_48000_even    48000   2 4800   16    -b 16
row s24_mono_48000_odd       48000   1 4801   24    -b 24
row s24_stereo_96000_even    96000   2 9600   24    -b 24
row s24_plain_mono_22050_odd 22050   1 2205   24    -t wavpcm -b 24
row s32_stereo_44100_odd     44100   2 4411   32    -b 32
row s32_plain_mono_8000_even  8000   1 4000   32    -t wavpcm -b 32
row f32_mono_44100_odd       44100   1 4411   16    -e float -b 32
row f64_stereo_48000_even    48000   2 4800   16    -e float -b 64
row s16_6ch_48000_even       48000   6 4800   16    -b 16
row mulaw_mono_48000_odd     48000   1 4801   16    -e mu-law
row mulaw_stereo_8000_even    8000   2 4000   16    -e mu-law
row alaw_mono_48000_odd      48000   1 4801   16    -e a-law
row alaw_stereo_22050_even   22050   2 4410   16    -e a-law
row ima_mono_22050_odd       22050   1 4411   16    -e ima-adpcm
row ima_stereo_44100_even    44100   2 8820   16    -e ima-adpcm
row msadpcm_mono_8000_odd     8000   1 4001   16    -e ms-adpcm
row msadpcm_stereo_48000_even 48000  2 9600   16    -e ms-adpcm
gst_reference msadpcm_mono_8000_odd
gst_reference msadpcm_stereo_48000_even
row ogg_mono_22050_odd       22050   1 4411   16    -t ogg
row ogg_stereo_44100_even    44100   2 8820   16    -t ogg
mp3 mp3_cbr_mono_32000       32000   1 16001      -b 64 -m m
mp3 mp3_cbr_stereo_44100     44100   2 22050      -b 128
mp3 mp3_cbr_stereo_48000     48000   2 24000      -b 160
mp3 mp3_vbr_mono_44100       44100   1 22051      -V 4 -m m
mp3 mp3_vbr_stereo_48000     48000   2 24000      -V 2
mp3 mp3_crc_stereo_44100     44100   2 22050      -p
ffmpeg_reference mp3_crc_stereo_44100
ffmpeg_mp3 mp3_ffmpeg_stereo_44100 44100 2 22050
ffmpeg_reference mp3_ffmpeg_stereo_44100
row w64_stereo_44100         44100   2 110250 16    -t w64
chain ogg_chain_44100_48000  44100   2 48000 2
chain ogg_chain_stereo_mono  44100   2 22050 1

# MPEG-2.5 (8, 11.025 and 12 kHz) as ffmpeg writes it, its own tag frame in front.
ffmpeg_mp3 mp3_ffmpeg_mono_8000       8000 1 8001
ffmpeg_reference mp3_ffmpeg_mono_8000
ffmpeg_mp3 mp3_ffmpeg_mono_11025     11025 1 11025
ffmpeg_reference mp3_ffmpeg_mono_11025
ffmpeg_mp3 mp3_ffmpeg_stereo_12000   12000 2 12000
ffmpeg_reference mp3_ffmpeg_stereo_12000
# A Wave64 sine whose samples hold byte pairs that read as MP3 frame headers.
soxq -n -r 22050 -c 1 -b 16 -t w64 "$matrix/w64_sine_mono_22050.w64" synth 1 sine 459
reference w64_sine_mono_22050 w64_sine_mono_22050.w64 1 22050 16

# Low rates, which the compression manager's codecs turn into more than a
# second of sound per kilobyte or two: GSM 6.10 by SoX and ffmpeg (2 s, one not
# a whole number of blocks, and 5 s; SoX's at 22.05 kHz too, whose byte rate it
# rounds where the platform's codec truncates); MP3 at 8 kHz as lame (SoX writes the same
# bytes) and ffmpeg make it by default (8 kbit/s; lame's frames are then too
# small for its tag frame), 5 s; MP3 in WAVE by ffmpeg, which writes a frame's
# samples as block align (5 s at 8 kbit/s with its defaults, whose byte rate is
# 0; and files of less data than that block align, at 8 kHz and at 44.1 kHz).
row gsm_sox_mono_8000_2s       8000 1 16077 16 -e gsm-full-rate
row gsm_sox_mono_22050_1s     22050 1 22050 16 -e gsm-full-rate
ffmpeg -loglevel error -y -i "$(source_sweep 8000 1 40000)" -c:a libgsm_ms "$matrix/gsm_ffmpeg_mono_8000_5s.wav"
reference gsm_ffmpeg_mono_8000_5s gsm_ffmpeg_mono_8000_5s.wav 1 8000 16
mp3 mp3_lame_mono_8000_5s       8000 1 40000
ffmpeg_reference mp3_lame_mono_8000_5s
ffmpeg_row mp3_ffmpeg_mono_8000_5s mp3 8000 1 40000
ffmpeg_row mp3wave_ffmpeg_mono_8000_5s wav 8000 1 40000 -c:a libmp3lame
ffmpeg_row mp3wave_ffmpeg_mono_8000_short wav 8000 1 2400 -c:a libmp3lame -b:a 8k
ffmpeg_row mp3wave_ffmpeg_stereo_44100_short wav 44100 2 2205 -c:a libmp3lame
# ADPCM blocks of more than a second of sound: ffmpeg's largest (8192 bytes) at 8 kHz.
ffmpeg_row msadpcm_ffmpeg_mono_8000_block_8192 wav 8000 1 20000 -c:a adpcm_ms -block_size 8192
ffmpeg -loglevel error -y -i "$(source_sweep 8000 1 20000)" -c:a adpcm_ima_wav -block_size 8192 \
  "$matrix/ima_ffmpeg_mono_8000_block_8192.wav"
reference ima_ffmpeg_mono_8000_block_8192 ima_ffmpeg_mono_8000_block_8192.wav 1 8000 16

# MP3s whose frames taggers and other encoders surround: a VBRI header frame
# (Fraunhofer's encoders) in front of lame's frames, written here as its
# encoders lay it out; an APE tag with a binary item (a cover picture by
# ImageMagick) behind the frames; a second ID3v2 tag with a picture (ffmpeg's)
# behind them and in front.
lame --quiet -t -b 128 "$(source_sweep 44100 2 22050)" "$work/plain.mp3"
python3 - "$work/plain.mp3" "$matrix/mp3_vbri_stereo_44100.mp3" <<'PY'
import struct, sys
audio = open(sys.argv[1], "rb").read()
header = audio[:4]
rate = [44100, 48000, 32000][(header[2] >> 2) & 3]
kbits = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320][header[2] >> 4]
size = 144000 * kbits // rate + ((header[2] >> 1) & 1)
frames = len(audio) // size
# "VBRI" 32 bytes after the header: version 1, delay, quality, bytes, frames, an empty table.
vbri = b"VBRI" + struct.pack(">HHHIIHHHH", 1, 576, 75, len(audio) + size, frames, 0, 1, 2, 0)
frame = header + bytes(32) + vbri
open(sys.argv[2], "wb").write(frame + bytes(size - len(frame)) + audio)
PY
ffmpeg_reference mp3_vbri_stereo_44100
echo "mp3_vbri_stereo_44100 mp3_vbri_stereo_44100.mp3 2 44100 16" >> "$matrix/rows.txt"
convert -seed 7 -size 96x96 xc:gray +noise Random -define png:exclude-chunks=date,time "$work/cover.png"
mp3 mp3_ape_cover_stereo_44100 44100 2 22050 -b 128
python3 - "$matrix/mp3_ape_cover_stereo_44100.mp3" "$work/cover.png" <<'PY'
import struct, sys
# APEv2: header, items (size, flags, key, 0, value; flags 2: binary), footer.
cover = b"cover.png\0" + open(sys.argv[2], "rb").read()
items = struct.pack("<II", 5, 0) + b"Title\0" + b"sweep" + struct.pack("<II", len(cover), 2) + b"Cover Art (Front)\0" + cover
def frame(flags):
    return b"APETAGEX" + struct.pack("<IIII", 2000, len(items) + 32, 2, flags) + bytes(8)
open(sys.argv[1], "ab").write(frame(0xA0000000) + items + frame(0x80000000))
PY
ffmpeg_reference mp3_ape_cover_stereo_44100
ffmpeg -loglevel error -y -i "$(source_sweep 44100 2 22050)" -i "$work/cover.png" -map 0 -map 1 -c:a libmp3lame \
  -c:v copy -id3v2_version 3 "$work/tagged.mp3"
python3 - "$work/tagged.mp3" "$matrix/mp3_id3v2_twice_stereo_44100.mp3" "$matrix/mp3_id3v2_front_twice_stereo_44100.mp3" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
size = 10 + sum((b & 0x7F) << (7 * (3 - i)) for i, b in enumerate(data[6:10]))
open(sys.argv[2], "wb").write(data + data[:size])
open(sys.argv[3], "wb").write(data[:size] + data)
PY
for name in mp3_id3v2_twice_stereo_44100 mp3_id3v2_front_twice_stereo_44100; do
  ffmpeg_reference $name
  echo "$name $name.mp3 2 44100 16" >> "$matrix/rows.txt"
done

# MP3s cut short: ffmpeg's at 11.025 kHz after its first frame of sound (the
# next cut), and lame's VBR file inside its tag frame.
head -c 408 "$matrix/mp3_ffmpeg_mono_11025.mp3" > "$matrix/mp3_one_frame_mono_11025.mp3"
echo "mp3_one_frame_mono_11025 mp3_one_frame_mono_11025.mp3 1 11025 16" >> "$matrix/rows.txt"
: > "$matrix/mp3_one_frame_mono_11025.ref"
head -c 343 "$matrix/mp3_vbr_mono_44100.mp3" > "$matrix/mp3_cut_in_tag_frame.mp3"

# MPEG in WAVE whose format chunk says another channel count than its stereo
# frames (1, and 40), as ffmpeg writes MP3 and MP2 in WAVE otherwise.
ffmpeg -loglevel error -y -i "$(source_sweep 44100 2 22050)" -c:a libmp3lame "$work/mp3wave.wav"
ffmpeg -loglevel error -y -i "$(source_sweep 44100 2 22050)" -c:a mp2 "$work/mp2wave.wav"
for case in "mp3wave 1" "mp2wave 1" "mp3wave 40"; do
  read -r kind count <<< "$case"
  name="${kind}_stereo_frames_${count}ch_chunk"
  python3 - "$work/$kind.wav" "$matrix/$name.wav" "$count" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
struct.pack_into("<H", data, data.index(b"fmt ") + 10, int(sys.argv[3]))
open(sys.argv[2], "wb").write(data)
PY
  ffmpeg_reference "$name" wav
  echo "$name $name.wav 2 44100 16" >> "$matrix/rows.txt"
done

# Holes in MP3s by lame and ffmpeg and in ffmpeg's MP3 in WAVE (10 s each),
# with GStreamer's decode of each holed file beside it: it loses what a hole
# covers, where ffmpeg's reads the hole in frame-sized pieces and loses up to
# a third more (lame's file with 16 KB of 0xFF written over a quarter of it:
# 382,511 frames, GStreamer's 396,335).
lame --quiet -b 128 "$(source_sweep 44100 2 441000)" "$work/mp3_hole_lame.mp3"
ffmpeg -loglevel error -y -i "$(source_sweep 32000 1 320000)" -b:a 64k "$work/mp3_hole_ffmpeg.mp3"
ffmpeg -loglevel error -y -i "$(source_sweep 48000 2 480000)" -c:a libmp3lame "$work/mp3wave_hole_ffmpeg.wav"
mapfile -t holed < <(python3 "$(dirname "${BASH_SOURCE[0]}")/make_holed_mp3s.py" "$work/mp3_hole_lame.mp3" \
  "$work/mp3_hole_ffmpeg.mp3" "$work/mp3wave_hole_ffmpeg.wav" "$matrix")
for made in "${holed[@]}"; do
  read -r name ext <<< "$made"
  gst_reference "$name" "$ext"
  shape="$(ffprobe -v error -select_streams a:0 -show_entries stream=channels,sample_rate -of default=nw=1:nk=1 \
    "$matrix/$name.$ext" | tr '\n' ' ')"
  read -r rate channels <<< "$shape"
  echo "$name $name.$ext $channels $rate 16" >> "$matrix/rows.txt"
done

# Two MPEG files of one rate and of other channels joined, in both orders:
# lame's MP3s (5 s at 22.05 kHz; the stereo file has its tag frame, the mono
# one none) and ffmpeg's MPEG in WAVE (5 s at 44.1 kHz, the second file's
# data behind the first's), with ffmpeg's decode beside each, which gives the
# second part in the first part's channels. Then the first frame header of
# lame's stereo MP3 (its tag frame), of its mono MP3 and of ffmpeg's stereo
# MPEG in WAVE (frames of sound) with one bit of its channel mode, its rate or
# its layer flipped, and ffmpeg's decode of the file without that frame beside it.
# Then two MPEG files of other rates or layers joined: lame's stereo MP3s at
# 22.05 kHz (above) and at 44.1 kHz (2 s), each with its tag frame, in both
# orders; the 44.1 kHz one with ffmpeg's layer II file of its rate behind it;
# ffmpeg's stereo MPEG in WAVE at 44.1 kHz (above) with the data of one at
# 22.05 kHz behind its own. The load ends where the second part begins:
# ffmpeg's decode of the first part alone beside each.
lame --quiet "$(source_sweep 22050 2 110250)" "$work/mpeg_stereo.mp3"
lame --quiet "$(source_sweep 22050 1 110250)" "$work/mpeg_mono.mp3"
ffmpeg -loglevel error -y -i "$(source_sweep 44100 2 220500)" -c:a libmp3lame "$work/mpeg_stereo.wav"
ffmpeg -loglevel error -y -i "$(source_sweep 44100 1 220500)" -c:a libmp3lame "$work/mpeg_mono.wav"
lame --quiet "$(source_sweep 44100 2 88200)" "$work/mpeg_stereo_44100.mp3"
ffmpeg -loglevel error -y -i "$(source_sweep 44100 2 88200)" -c:a mp2 "$work/mpeg_stereo_44100.mp2"
ffmpeg -loglevel error -y -i "$(source_sweep 22050 2 110250)" -c:a libmp3lame "$work/mpeg_stereo_22050.wav"
mapfile -t mpeg_rows < <(python3 - "$work" "$matrix" <<'PY'
import struct, sys
work, matrix = sys.argv[1:]
def parts(path):
    """The bytes up to the audio, and the audio (a WAVE file's data chunk)."""
    data = open(path, "rb").read()
    if not path.endswith(".wav"):
        return b"", data
    at = data.index(b"data") + 8
    return data[:at], data[at:at + struct.unpack_from("<I", data, at - 4)[0]]
def whole(head, audio):
    if head:
        head = bytearray(head)
        struct.pack_into("<I", head, 4, len(head) - 8 + len(audio))
        struct.pack_into("<I", head, len(head) - 4, len(audio))
    return bytes(head) + audio
def frame_bytes(h):
    """A layer-3 frame's bytes by its header."""
    mpeg1 = (h[1] >> 3) & 3 == 3
    rate = {3: (44100, 48000, 32000), 2: (22050, 24000, 16000), 0: (11025, 12000, 8000)}[(h[1] >> 3) & 3][(h[2] >> 2) & 3]
    kbits = ((0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320) if mpeg1 else
             (0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160))[h[2] >> 4]
    return (144000 if mpeg1 else 72000) * kbits // rate + ((h[2] >> 1) & 1)
for ext, rate in (("mp3", 22050), ("wav", 44100)):
    kind = "mp3" if ext == "mp3" else "mp3wave"
    for first, second, channels in (("stereo", "mono", 2), ("mono", "stereo", 1)):
        head, audio = parts(f"{work}/mpeg_{first}.{ext}")
        name = f"{kind}_joined_{first}_{second}"
        open(f"{matrix}/{name}.{ext}", "wb").write(whole(head, audio + parts(f"{work}/mpeg_{second}.{ext}")[1]))
        print(name, ext, channels, rate, f"{matrix}/{name}.{ext}")
for source, channels, rate in (("stereo.mp3", 2, 22050), ("mono.mp3", 1, 22050), ("stereo.wav", 2, 44100)):
    head, audio = parts(f"{work}/mpeg_{source}")
    kind = "mp3wave" if source.endswith(".wav") else "mp3"
    for field, byte, bit in (("mode", 3, 0x80), ("rate", 2, 0x04), ("layer", 1, 0x04)):
        name = f"{kind}_first_header_{field}_{source[:-4]}"
        damaged = bytearray(audio)
        damaged[byte] ^= bit
        ext = source[-3:]
        open(f"{matrix}/{name}.{ext}", "wb").write(whole(head, bytes(damaged)))
        open(f"{work}/{name}_cut.{ext}", "wb").write(whole(head, audio[frame_bytes(audio):]))
        print(name, ext, channels, rate, f"{work}/{name}_cut.{ext}")
for name, rate, first, second in (("mp3_joined_22050_44100", 22050, "stereo.mp3", "stereo_44100.mp3"),
                                  ("mp3_joined_44100_22050", 44100, "stereo_44100.mp3", "stereo.mp3"),
                                  ("mp3_joined_layer3_layer2", 44100, "stereo_44100.mp3", "stereo_44100.mp2"),
                                  ("mp3wave_joined_44100_22050", 44100, "stereo.wav", "stereo_22050.wav")):
    head, audio = parts(f"{work}/mpeg_{first}")
    ext = first[-3:]
    open(f"{matrix}/{name}.{ext}", "wb").write(whole(head, audio + parts(f"{work}/mpeg_{second}")[1]))
    print(name, ext, 2, rate, f"{work}/mpeg_{first}")
PY
)
for made in "${mpeg_rows[@]}"; do
  read -r name ext channels rate decoded <<< "$made"
  ffmpeg -loglevel fatal -y -i "$decoded" -f s16le "$matrix/$name.ref"
  echo "$name $name.$ext $channels $rate 16" >> "$matrix/rows.txt"
done


# WAVEs with chunks before "fmt ": ffmpeg's MS ADPCM with room kept for RF64 (a
# "JUNK" chunk), and SoX's PCM with a "LIST" chunk moved in front.
ffmpeg_row msadpcm_junk_before_fmt wav 22050 2 11025 -c:a adpcm_ms -rf64 auto
python3 - "$matrix/s16_mono_44100_odd.wav" "$matrix/s16_list_before_fmt.wav" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
note = b"ISFT\x06\x00\x00\x00writer"
chunk = b"LIST" + struct.pack("<I", 4 + len(note)) + b"INFO" + note
out = data[:12] + chunk + data[12:]
open(sys.argv[2], "wb").write(out[:4] + struct.pack("<I", len(out) - 8) + out[8:])
PY
cp "$matrix/s16_mono_44100_odd.ref" "$matrix/s16_list_before_fmt.ref"
echo "s16_list_before_fmt s16_list_before_fmt.wav 1 44100 16" >> "$matrix/rows.txt"

# Damaged files, as transfers and disks leave them (no reference: they are refused).
damaged() { # NAME FILE: a row of a file made below
  echo "$1 $2 0 0 16" >> "$matrix/rows.txt"
}
# cut FROM TO BYTES: the first BYTES of a file (negative: up to its data chunk, plus -BYTES - 1 bytes)
cut_wave() {
  python3 - "$@" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
count = int(sys.argv[3])
if count < 0:
    count = data.index(b"data") + 8 + (-count - 1)
open(sys.argv[2], "wb").write(data[:count])
PY
}
soxq "$(source_sweep 44100 2 8820)" -e ms-adpcm "$work/msadpcm_2048.wav"
cut_wave "$work/msadpcm_2048.wav" "$matrix/msadpcm_cut_after_header.wav" -1
damaged msadpcm_cut_after_header msadpcm_cut_after_header.wav
cut_wave "$work/msadpcm_2048.wav" "$matrix/msadpcm_cut_in_first_block.wav" -1000
damaged msadpcm_cut_in_first_block msadpcm_cut_in_first_block.wav
soxq "$(source_sweep 8000 1 8000)" -e gsm-full-rate "$work/gsm.wav"
cut_wave "$work/gsm.wav" "$matrix/gsm_cut_after_header.wav" -1
damaged gsm_cut_after_header gsm_cut_after_header.wav
ffmpeg -loglevel error -y -i "$(source_sweep 8000 1 8000)" -c:a g726 -b:a 32k "$work/g726.wav"
cut_wave "$work/g726.wav" "$matrix/g726_cut_after_header.wav" -1
damaged g726_cut_after_header g726_cut_after_header.wav
# G.726 at 32 kbit/s with 3 bytes of data: less than one block of 8 code words
# (ffmpeg writes block align 1).
cut_wave "$work/g726.wav" "$matrix/g726_cut_in_first_block.wav" -4
damaged g726_cut_in_first_block g726_cut_in_first_block.wav
cut_wave "$matrix/s16_mono_44100_odd.wav" "$matrix/wave_cut_in_fmt.wav" 30
damaged wave_cut_in_fmt wave_cut_in_fmt.wav
# An odd chunk before the data written without its pad byte.
python3 - "$matrix/s16_mono_44100_odd.wav" "$matrix/wave_odd_chunk_unpadded.wav" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.index(b"data")
note = b"ISFT\x07\x00\x00\x00writer\x00"
chunk = b"LIST" + struct.pack("<I", 4 + len(note)) + b"INFO" + note
out = data[:at] + chunk + data[at:]
open(sys.argv[2], "wb").write(out[:4] + struct.pack("<I", len(out) - 8) + out[8:])
PY
damaged wave_odd_chunk_unpadded wave_odd_chunk_unpadded.wav
# Format fields no reader or device can play: a sample rate with one flipped
# byte, of 1 Hz and of 7 MHz; 200 channels; float with a block align of 0xFFFF;
# MS ADPCM of 0 and 7 bits.
set_format_field() { # FROM NAME OFFSET PACK-FORMAT VALUE: a field of the format chunk set
  python3 - "$matrix/$1" "$matrix/$2.wav" "$3" "$4" "$5" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"fmt ") + 8 + int(sys.argv[3])
struct.pack_into("<" + sys.argv[4], data, at, int(sys.argv[5], 0))
open(sys.argv[2], "wb").write(data)
PY
}
patch_format() { # as set_format_field, a row of a damaged file
  set_format_field "$@"
  damaged "$2" "$2.wav"
}
soxq "$(source_sweep 22050 1 2205)" -b 16 "$work/s16_22050.wav"
cp "$work/s16_22050.wav" "$matrix/s16_mono_22050.wav"
patch_format s16_mono_22050.wav wave_rate_flipped_byte 4 I 0xFF005622
patch_format s16_mono_22050.wav wave_rate_1_hz 4 I 1
patch_format s16_mono_22050.wav wave_rate_7_mhz 4 I 7000000
patch_format s16_mono_22050.wav wave_200_channels 2 H 200
patch_format f32_mono_44100_odd.wav float_block_align_ffff 12 H 0xFFFF
patch_format msadpcm_mono_8000_odd.wav msadpcm_bits_0 14 H 0
patch_format msadpcm_mono_8000_odd.wav msadpcm_bits_7 14 H 7
rm "$matrix/s16_mono_22050.wav"
# The fields behind the plain record that the codecs divide by or index with:
# samples per block of 0, 1 and one more than a block holds (SoX's MS ADPCM:
# 500 in 256 bytes, IMA ADPCM: 505, GSM 6.10: 320), an extra size of 0 (no
# such fields), 6 coefficient pairs, a block align that disagrees.
for field in "samples_per_block_0 18 H 0" "samples_per_block_1 18 H 1" "extra_size_0 16 H 0"; do
  read -r name offset pack value <<< "$field"
  patch_format msadpcm_mono_8000_odd.wav "msadpcm_$name" "$offset" "$pack" "$value"
  patch_format ima_mono_22050_odd.wav "ima_$name" "$offset" "$pack" "$value"
  patch_format gsm_sox_mono_8000_2s.wav "gsm_$name" "$offset" "$pack" "$value"
done
patch_format msadpcm_mono_8000_odd.wav msadpcm_samples_per_block_501 18 H 501
patch_format ima_mono_22050_odd.wav ima_samples_per_block_506 18 H 506
patch_format gsm_sox_mono_8000_2s.wav gsm_samples_per_block_321 18 H 321
patch_format msadpcm_mono_8000_odd.wav msadpcm_6_coefficient_pairs 20 H 6
patch_format msadpcm_mono_8000_odd.wav msadpcm_block_align_2048 12 H 2048
# GSM 6.10 fields its decoding reads nothing from, as damage leaves them: bits
# per sample 3 and 8, a byte rate of 0, a rate of 200 kHz (its byte rate that
# of 8 kHz), on ffmpeg's file (an odd number of blocks) and SoX's. They play
# the same samples, the last at its own rate.
for base in "gsm_ffmpeg_mono_8000_5s gsm_ffmpeg" "gsm_sox_mono_8000_2s gsm_sox"; do
  read -r from prefix <<< "$base"
  for field in "bits_3 14 H 3 8000" "bits_8 14 H 8 8000" "byte_rate_0 8 I 0 8000" "rate_200000 4 I 200000 200000"; do
    read -r name offset pack value rate <<< "$field"
    set_format_field "$from.wav" "${prefix}_$name" "$offset" "$pack" "$value"
    cp "$matrix/$from.ref" "$matrix/${prefix}_$name.ref"
    echo "${prefix}_$name ${prefix}_$name.wav 1 $rate 16" >> "$matrix/rows.txt"
  done
done
# MPEG in WAVE whose data holds no frame.
python3 - "$matrix/mp3wave_ffmpeg_mono_8000_short.wav" "$matrix/mp3wave_no_frame.wav" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"data") + 8
data[at:] = bytes(len(data) - at)
open(sys.argv[2], "wb").write(data)
PY
damaged mp3wave_no_frame mp3wave_no_frame.wav
# ADPCM data damaged as transfers leave it: cut inside its last block (SoX's
# MS and IMA ADPCM, 100 bytes short), and 0xFF over 600 bytes of SoX's MS
# ADPCM, two block headers among them.
cut_wave "$matrix/msadpcm_mono_8000_odd.wav" "$matrix/msadpcm_cut_in_last_block.wav" 2294
cut_wave "$matrix/ima_mono_22050_odd.wav" "$matrix/ima_cut_in_last_block.wav" 2264
python3 - "$matrix/msadpcm_mono_8000_odd.wav" "$matrix/msadpcm_ff_over_two_headers.wav" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"data") + 8 + 600
data[at:at + 600] = b"\xff" * 600
open(sys.argv[2], "wb").write(data)
PY
for row in "msadpcm_cut_in_last_block 1 8000" "ima_cut_in_last_block 1 22050" "msadpcm_ff_over_two_headers 1 8000"; do
  read -r name channels rate <<< "$row"
  echo "$name $name.wav $channels $rate 16" >> "$matrix/rows.txt"
  : > "$matrix/$name.ref" # no two decoders read damage alike
done
damaged mp3_cut_in_tag_frame mp3_cut_in_tag_frame.mp3
# Ogg Vorbis by ffmpeg with every line feed turned CR LF, and by SoX with 32 bytes changed.
ffmpeg -loglevel error -y -i "$(source_sweep 44100 2 44100)" -c:a libvorbis "$work/ffmpeg.ogg"
python3 -c 'import sys; open(sys.argv[2], "wb").write(open(sys.argv[1], "rb").read().replace(b"\n", b"\r\n"))' \
  "$work/ffmpeg.ogg" "$matrix/ogg_crlf.ogg"
damaged ogg_crlf ogg_crlf.ogg
python3 - "$matrix/ogg_stereo_44100_even.ogg" "$matrix/ogg_bytes_changed.ogg" <<'PY'
import random, sys
data = bytearray(open(sys.argv[1], "rb").read())
rand = random.Random(0)
for _ in range(32):
    data[rand.randrange(len(data))] = rand.randrange(256)
open(sys.argv[2], "wb").write(data)
PY
damaged ogg_bytes_changed ogg_bytes_changed.ogg
# Ogg Vorbis chains of parts sharing a serial number (ffmpeg's bit-exact files
# have serial 0): two formats, and one format twice.
ffmpeg -loglevel error -y -i "$(source_sweep 44100 2 22050)" -fflags +bitexact -c:a libvorbis "$work/a.ogg"
ffmpeg -loglevel error -y -i "$(source_sweep 48000 2 24000)" -fflags +bitexact -c:a libvorbis "$work/b.ogg"
cat "$work/a.ogg" "$work/b.ogg" > "$matrix/ogg_chain_one_serial_two_formats.ogg"
damaged ogg_chain_one_serial_two_formats ogg_chain_one_serial_two_formats.ogg
cat "$work/a.ogg" "$work/a.ogg" > "$matrix/ogg_chain_one_serial_one_format.ogg"
damaged ogg_chain_one_serial_one_format ogg_chain_one_serial_one_format.ogg
# A chain of three parts by GStreamer whose last part ends after its first page.
chain ogg_chain_last_part_cut 44100 2 44100 2
python3 - "$matrix/ogg_chain_last_part_cut.ogg" "$matrix/ogg_chain_44100_48000.ogg" <<'PY'
import sys
data = open(sys.argv[2], "rb").read()
first = data[:27 + data[26] + sum(data[27:27 + data[26]])]
open(sys.argv[1], "ab").write(first)
PY
sed -i 's/^ogg_chain_last_part_cut .*/ogg_chain_last_part_cut ogg_chain_last_part_cut.ogg 0 0 16/' "$matrix/rows.txt"
# An Ogg Vorbis file whose pages a fuzzer rearranged (stereo, 60484 Hz), with
# GStreamer's decode beside it.
python3 "$(dirname "${BASH_SOURCE[0]}")/make_fuzzed_ogg.py" "$matrix/ogg_fuzzed_pages.ogg"
gst-launch-1.0 -q filesrc location="$matrix/ogg_fuzzed_pages.ogg" ! oggdemux ! vorbisdec ! audioconvert \
  ! audio/x-raw,format=S16LE ! filesink location="$matrix/ogg_fuzzed_pages.ref"
echo "ogg_fuzzed_pages ogg_fuzzed_pages.ogg 2 60484 16" >> "$matrix/rows.txt"

# Files none of the library's readers takes, for the platform's media graph
# alone (no rows: what the graph makes of them is the platform's).
gzip -9 -n -c "$matrix/ima_mono_22050_odd.wav" > "$matrix/graph_only_gzip_ima.wav"

# Files of formats the library has no reader of, by ffmpeg (others/list.txt).
bash "$(dirname "${BASH_SOURCE[0]}")/make_other_format_sounds.sh" "$out/others"
