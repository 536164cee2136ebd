#!/usr/bin/env bash
# Makes sound files of formats the library has no reader of, as ffmpeg writes
# them, for the sound tests: none may be taken for MPEG audio (their bytes hold
# pairs that look like frame headers), and the platform's media graph decodes
# them. Twelve formats (Ogg Opus, WMA, AC-3, WavPack, TTA, Matroska, AIFF, AU,
# M4A, VOC, FLAC, ADTS AAC), each at three lengths and rates, from a sweep like
# the loader matrix's. OUTPUT-DIR/list.txt lists one file a line with the shape
# and length of ffmpeg's own decode of it:
#   FILE CHANNELS RATE FRAMES
#   tools/make_other_format_sounds.sh OUTPUT-DIR
set -euo pipefail
out="$1"
rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

#        seconds rate  channels
shapes=("0.3     8000  1"
        "1.0     22050 2"
        "2.5     48000 2")
formats=(opus wma ac3 wv tta mka aiff au m4a voc flac aac)
declare -A codec=([opus]="-c:a libopus" [wma]="-c:a wmav2" [ac3]="-c:a ac3 -ar 48000" [wv]="-c:a wavpack"
                  [tta]="-c:a tta")
n=0
for shape in "${shapes[@]}"; do
  read -r seconds rate channels <<< "$shape"
  n=$((n + 1))
  source="$work/source_$n.wav"
  tones=(sine 200-3000)
  [ "$channels" -ge 2 ] && tones+=(sine 3000-200)
  sox -R -D -V1 -r "$rate" -c "$channels" -n -b 16 "$source" synth "$seconds" "${tones[@]}" vol 0.5
  for format in "${formats[@]}"; do
    file="${format}_${rate}_${channels}.$format"
    # shellcheck disable=SC2086 # the codec arguments are words
    ffmpeg -loglevel error -y -i "$source" ${codec[$format]:-} "$out/$file"
    read -r decodedRate decodedChannels <<< "$(ffprobe -v error -select_streams a:0 \
      -show_entries stream=sample_rate,channels -of csv=p=0 "$out/$file" | tr ',' ' ')"
    bytes="$(ffmpeg -loglevel fatal -i "$out/$file" -f s16le - | wc -c)"
    echo "$file $decodedChannels $decodedRate $((bytes / 2 / decodedChannels))" >> "$out/list.txt"
  done
done
