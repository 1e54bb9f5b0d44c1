#!/bin/bash
# The main job: installs what the build needs, builds the native tools and
# the Windows plug-in, then splits the demo clip into its center and sides
# with midsplit and says where the files are.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== demo: install, build native and win32, split demo/demo.flac"
echo "   (builds in about 2.5 minutes on 2 cores, 1.3 on 4; build/ takes 0.3 GB; logs in build/)"
echo "== install what the build needs (scripts/packages.txt)"
bash scripts/setup.sh

bash scripts/build.sh native win32

echo "== split demo/demo.flac"
mkdir -p out
build/native/bin/midsplit demo/demo.flac --center out/demo-center.flac --sides out/demo-sides.flac --force

echo
echo "Center (voice, bass, kick): $PWD/out/demo-center.flac"
echo "Sides (guitar, organ, hats): $PWD/out/demo-sides.flac"
echo "Winamp plug-in:             $PWD/build/win32/bin/dsp_midsplit.dll"
echo "More:                       $PWD/build/native/bin/midsplit --help"
