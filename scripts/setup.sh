#!/bin/bash
# Installs everything the build and the tests need, on Debian. As root it
# runs apt-get itself; otherwise it prints the command to run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t packages < <(grep -v -E '^\s*(#|$)' "$here/packages.txt")

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# Debian's npm conflicts with an upstream nodejs, which carries its own.
command -v npm > /dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root:" >&2
  echo "  dpkg --add-architecture i386 && dpkg --add-architecture arm64 && apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

# A log of its own: several runs may install at the same time.
log=$(mktemp "${TMPDIR:-/tmp}/midsplit-apt.XXXXXX")
echo "Installing ${#missing[@]} packages with apt-get, a few minutes (log: $log): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# i386 for wine32, arm64 for the ARM64 cross build's libraries.
for architecture in i386 arm64; do
  dpkg --print-foreign-architectures | grep -qx "$architecture" || dpkg --add-architecture "$architecture"
done
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" > "$log" 2>&1 || {
  tail -30 "$log" >&2
  echo "(the whole log: $log)" >&2
  exit 1
}
rm -f "$log"
echo "   installed"
