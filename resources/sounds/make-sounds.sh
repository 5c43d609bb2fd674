#!/bin/sh
# Makes the soft-phone's call-progress sounds with sox, in the phone's own format (8000 Hz,
# 16-bit mono PCM): the ring of an incoming call, the ring-back heard while the far phone
# rings, and the busy tone. Run again only to change them; the files are kept in the tree.
set -e
cd "$(dirname "$0")"
sox -n -r 8000 -b 16 -c 1 ringin.wav synth 1.2 sine 425 sine 475 remix 1,2 tremolo 16 80 fade 0.02 1.2 0.05 gain -6
sox -n -r 8000 -b 16 -c 1 wait.wav synth 1.0 sine 425 fade 0.02 1.0 0.02 gain -9
sox -n -r 8000 -b 16 -c 1 busy.wav synth 0.35 sine 425 fade 0.01 0.35 0.01 gain -9
