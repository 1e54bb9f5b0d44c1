#!/bin/bash
# Builds the browser page (the wasm preset's engine.wasm beside the files of
# web/) into build/web and serves it on http://127.0.0.1:PORT (default 8765)
# for a browser on this machine. `scripts/web.sh --build` only builds: any
# static file server can serve build/web (docs/web.md).
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs  # emscripten's acorn for the machine's Node
mkdir -p build
{ cmake --preset wasm && cmake --build --preset wasm -j "$(nproc)" --target engine_wasm; } > build/web-build.log 2>&1 || {
  tail -40 build/web-build.log
  exit 1
}
rm -rf build/web
mkdir -p build/web
cp web/*.html web/*.css web/*.js build/wasm/bin/engine.wasm build/web/
[ "${1:-}" = --build ] && exit 0
port=${1:-8765}
echo "Midsplit page: http://127.0.0.1:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory build/web "$port"
