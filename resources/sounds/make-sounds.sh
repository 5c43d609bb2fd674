#!/bin/sh
# Makes the soft-phone's call-progress sounds with sox, in the phone's own format (8000 Hz,
# 16-bit mono PCM): the ring of an incoming call, the ring-back heard while the far phone
# rings, and the busy tone. Run again only to change them; the files are kept in the tree.
set -e
cd "$(dirname "$0")"
sox -n -r 8000 -b 16 -c 1 ringin.wav synth 1.2 sine 425 sine 475 remix 1,2 tremolo 16 80 fade 0.02 1.2 0.05 gain -6
sox -n -r 8000 -b 16 -c 1 wait.wav synth 1.0 sine 425 fade 0.02 1.0 0.02 gain -9
sox -n -r 8000 -b 16 -c 1 busy.wav synth 0.35 sine 425 fade 0.01 0.35 0.01 gain -9
# The messenger's cues, at a softer rate than the phone's line: a two-note chime rising a
# major third for an incoming message, and a short low knock for one that comes during a
# call, so as not to cover the voice. Both stay well below full scale and under a second.
sox -m -v 1 "|sox -n -r 22050 -c 1 -p synth 0.32 sine 1046.5 fade l 0.004 0.32 0.3 gain -14" \
  -v 1 "|sox -n -r 22050 -c 1 -p synth 0.5 sine 1318.5 fade l 0.004 0.5 0.47 gain -14 pad 0.16" \
  -b 16 incmsg.wav
sox -n -r 22050 -b 16 -c 1 bongo_h.wav synth 0.14 sine 420-260 fade l 0.002 0.14 0.13 gain -12
