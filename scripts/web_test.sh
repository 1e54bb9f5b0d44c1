#!/bin/bash
# The browser page's tests (docs/web.md): the wasm preset's unit tests under
# Node (every kernel set against the plain engine), the engine module against
# the native file tool, a short fuzz of the page's file readers, and the page
# in headless chromium and Firefox ESR. Needs the native build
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
echo "== fuzz the page's WAV, FLAC and MP3 head readers (5 s)"
node tests/web/wav_fuzz.mjs 5
for browser in chromium firefox; do
  echo "== test web page (headless $browser)"
  node tests/web/page_test.mjs build/web build/native/bin/midsplit "$scratch" "$browser"
done
