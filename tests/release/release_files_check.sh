#!/bin/bash
# scripts/release.sh from the finished native, win32 and win64 builds, twice:
# the same bytes both times, the Windows zip holding the player DLL, the VST3
# bundle and the CLAP plug-in stripped (the build's DLL exactly), their debug
# files in the debug zip, and the tarball the commit's sources.
# usage (from the source folder): bash tests/release/release_files_check.sh
set -euo pipefail
fail() { echo "release files check: $*" >&2; exit 1; }
version=$(sed -n 's/^project(midsplit VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out=build/release
MIDSPLIT_RELEASE_NO_BUILD=1 bash scripts/release.sh
first=$(cat "$out/SHA256SUMS")
MIDSPLIT_RELEASE_NO_BUILD=1 bash scripts/release.sh > /dev/null
[ "$first" = "$(cat "$out/SHA256SUMS")" ] || fail "two runs gave different files: $first / $(cat "$out/SHA256SUMS")"

zip=$out/midsplit-$version-windows.zip
names=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
folder=midsplit-$version-windows
expected="$folder/LICENSE.txt $folder/README.txt $folder/THIRD-PARTY.md $folder/dsp_midsplit.dll $folder/midsplit.clap \
$folder/midsplit.vst3/Contents/Resources/moduleinfo.json $folder/midsplit.vst3/Contents/x86_64-win/midsplit.vst3 "
[ "$names" = "$expected" ] || fail "the Windows zip holds: $names"
unzip -p "$zip" "$folder/dsp_midsplit.dll" | cmp -s - build/win32/bin/dsp_midsplit.dll || fail "the zip's DLL is not the build's"
for binary in midsplit.clap midsplit.vst3/Contents/x86_64-win/midsplit.vst3; do
  unzip -p "$zip" "$folder/$binary" > "$out/check.bin"
  sections=$(x86_64-w64-mingw32-objdump -h "$out/check.bin")
  [[ $sections != *.debug_info* ]] || fail "$binary in the zip has debug information"
  [[ $sections == *.gnu_debuglink* ]] || fail "$binary in the zip names no debug file"
done
rm -f "$out/check.bin"
debug_names=$(unzip -Z1 "$out/midsplit-$version-windows-debug.zip" | sort | tr '\n' ' ')
[ "$debug_names" = "$folder-debug/dsp_midsplit.dll.debug $folder-debug/midsplit.clap.debug $folder-debug/midsplit.vst3.dll.debug " ] ||
  fail "the debug zip holds: $debug_names"
if [ -f "$out/midsplit-$version.tar.gz" ]; then
  tar -tzf "$out/midsplit-$version.tar.gz" > "$out/tarball.txt"
  for file in LICENSE CMakeLists.txt scripts/release.sh engine/engine.h; do
    grep -qx "midsplit-$version/$file" "$out/tarball.txt" || fail "the tarball has no $file"
  done
  rm -f "$out/tarball.txt"
fi
echo "release files check: the same bytes twice; the zips and the tarball hold what they should"
