#!/bin/bash
# The browser page's tests (docs/web.md): the wasm preset's unit tests under
# Node (every kernel set against the plain engine), the engine module against
# the native file tool, and the page in headless chromium. Needs the native
# build (build/native/bin/midsplit). 47 s on 2 cores, 30 s of it the wasm build.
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
echo "== test web page (headless chromium)"
node tests/web/page_test.mjs build/web build/native/bin/midsplit "$scratch"
