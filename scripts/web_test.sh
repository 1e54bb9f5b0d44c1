#!/bin/bash
# The browser page's tests (docs/web.md): the wasm preset's unit tests under
# Node (every kernel set against the plain engine), the engine module against
# the native file tool, a short fuzz of the page's WAV and FLAC readers, and the page
# in headless chromium and Firefox ESR (with an audio device of its own:
# tests/web/with_audio.sh). Needs the native build
# (build/native/bin/midsplit).
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs  # emscripten's acorn for the machine's Node
bash scripts/build.sh wasm
bash scripts/web.sh --build
echo "== test wasm"
ctest --preset wasm
# puppeteer-core from the committed lock file; it downloads no browser.
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
scratch=build/web-test
rm -rf "$scratch"
mkdir -p "$scratch"
echo "== test web engine module"
node tests/web/engine_test.mjs build/wasm/bin/engine.wasm build/native/bin/midsplit "$scratch"
echo "== fuzz the page's WAV and FLAC readers (5 s)"
sox -n -r 44100 -b 16 -c 2 "$scratch/seed16.flac" synth 0.2 pinknoise sine 440
sox -n -r 48000 -b 24 -c 1 "$scratch/seed24.flac" synth 0.1 sine 300
node tests/web/wav_fuzz.mjs 5 1 "$scratch/seed16.flac" "$scratch/seed24.flac"
echo "== test web page (headless chromium)"
node tests/web/page_test.mjs build/web build/native/bin/midsplit "$scratch" chromium
# Firefox plays live through a private PipeWire's null sink.
echo "== test web page (headless firefox)"
tests/web/with_audio.sh node tests/web/page_test.mjs build/web build/native/bin/midsplit "$scratch" firefox
