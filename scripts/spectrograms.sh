#!/bin/bash
# The pictures in the README: spectrograms of the demo clip and of its
# center and sides as midsplit splits them (sox's spectrogram effect, both
# channels mixed to one).
# Usage: scripts/spectrograms.sh [MIDSPLIT]   (default build/native/bin/midsplit)
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/native/bin/midsplit}
work=$(mktemp -d "${TMPDIR:-/tmp}/midsplit-pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$tool" demo/demo.flac -c "$work/center.flac" -s "$work/sides.flac" -q
mkdir -p docs
for part in input center sides; do
  file=$work/$part.flac
  [ "$part" = input ] && file=demo/demo.flac
  sox "$file" -n remix - rate 22050 spectrogram -x 480 -Y 200 -z 80 -l -t "demo clip: $part" \
    -o "docs/demo-$part.png"
done
ls -l docs/demo-*.png
