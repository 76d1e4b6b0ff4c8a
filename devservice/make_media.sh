#!/usr/bin/env bash
# Generates the demo media of the local course service into the folder given:
# covers/ (JPEG), videos/ (short H.264 clips, MPEG-TS and one MP4, and one lesson of real
# size), voice/. The course PDFs
# are written by the service itself when it starts.
set -euo pipefail
OUT="${1:?usage: make_media.sh OUT_DIR}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
FONT="$(ls "$HERE/../.dev/fonts/Vazirmatn-Bold.ttf" "$OUT/../fonts/Vazirmatn-Bold.ttf" 2>/dev/null | head -n1 || true)"
mkdir -p "$OUT/covers" "$OUT/videos" "$OUT/voice"
FF=(ffmpeg -hide_banner -loglevel error -y)

text_filter() { # text size -> drawtext filter (nothing without a font)
    [ -n "$FONT" ] || { echo "null"; return; }
    echo "drawtext=fontfile='$FONT':text='$1':fontsize=$2:fontcolor=white:borderw=4:bordercolor=black@0.5:x=(w-text_w)/2:y=(h-text_h)/2"
}

cover() { # file colour label
    "${FF[@]}" -f lavfi -i "color=c=$2:s=480x270,format=yuv420p" -frames:v 1 \
        -vf "$(text_filter "$3" 120)" -q:v 4 "$OUT/covers/$1"
}

colours=(0x1294F2 0x22C55E 0xF59E0B 0xE11D48 0x7C3AED 0x0EA5E9 0x14B8A6 0xF97316 0x64748B 0xDB2777)
for i in $(seq 1 10); do cover "course-$i.jpg" "${colours[$((i - 1))]}" "$i" & done
for i in 1 2 3; do cover "fasl-$i.jpg" "${colours[$((i + 2))]}" "F$i" & done
for i in 1 2 3 4; do cover "lesson-$i.jpg" "${colours[$((i + 5))]}" "L$i" & done
wait

clip() { # file seconds container-args...
    local file="$1" secs="$2"; shift 2
    local label; label="$(text_filter "%{pts\\:hms}" 40)"
    [ -n "$FONT" ] && label="${label/y=(h-text_h)\/2/y=h-text_h-16}"
    "${FF[@]}" -f lavfi -i "testsrc2=s=480x270:r=15:d=$secs" \
        -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=$secs" \
        -f lavfi -i "color=c=white:s=48x48:r=15:d=$secs" \
        -filter_complex "[0:v][2:v]overlay=x='mod(t*90,W-48)':y='H/2-24+60*sin(t*2)',$label[v]" \
        -map "[v]" -map 1:a \
        -c:v libx264 -preset ultrafast -profile:v baseline -b:v 250k -maxrate 300k -bufsize 600k -g 30 \
        -pix_fmt yuv420p -c:a aac -b:a 48k -ac 1 "$@" "$OUT/videos/$file"
}
# A lesson of ordinary size: ten minutes of 720p, over 100 MB, far more than the stream
# proxy answers at once or keeps. Constant rate so that the size does not depend on the
# picture; the fastest preset keeps a fresh set-up quick.
long_lesson() {
    local label; label="$(text_filter "%{pts\\:hms}" 64)"
    [ -n "$FONT" ] && label="${label/y=(h-text_h)\/2/y=h-text_h-32}"
    "${FF[@]}" -f lavfi -i "testsrc2=s=1280x720:r=25:d=600" \
        -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=600" \
        -vf "$label" -c:v libx264 -preset ultrafast -b:v 1500k -minrate 1500k -maxrate 1500k \
        -bufsize 3000k -x264-params nal-hrd=cbr -g 50 -pix_fmt yuv420p \
        -c:a aac -b:a 64k -ac 2 -f mpegts "$OUT/videos/lesson-long.ts"
}
short_clips() { # two at a time, beside the long lesson
    clip clip-1.ts 20 -f mpegts & clip clip-2.ts 24 -f mpegts & wait
    clip clip-3.ts 30 -f mpegts & clip clip-4.ts 36 -f mpegts & wait
    clip clip-5.ts 40 -f mpegts & clip clip-6.mp4 28 -movflags +faststart & wait
}
long_lesson &
short_clips &
wait

"${FF[@]}" -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=3" -c:a aac -b:a 64k -ac 1 \
    "$OUT/voice/voice-1.m4a"
