#!/bin/bash
# Makes the release files of the checked-out commit in build/release/:
#   midsplit_VERSION_ARCH.deb (+ -dbgsym .ddeb)  every Linux face, cpack from the native build
#   midsplit-VERSION-windows.zip                 the player DLL, the win64 VST3 bundle and CLAP, a README
#   midsplit-VERSION-windows-debug.zip           their debug files
#   midsplit-VERSION.tar.gz                      the sources, git archive of HEAD
#   SHA256SUMS
# Every file time is SOURCE_DATE_EPOCH (default: the commit's time), so two
# runs on the same commit give the same bytes (scripts/reproducible.sh checks).
set -euo pipefail
cd "$(dirname "$0")/.."
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export TZ=UTC LC_ALL=C
version=$(sed -n 's/^project(midsplit VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out=build/release
[ "${MIDSPLIT_RELEASE_NO_BUILD:-}" ] || bash scripts/build.sh native win32 win64
rm -rf "$out" && mkdir -p "$out"

echo "== release: Debian package"
cpack -G DEB --config build/native/CPackConfig.cmake -B "$out/cpack" > build/release-cpack.log 2>&1 || {
  tail -20 build/release-cpack.log
  exit 1
}
mv "$out"/cpack/*.deb "$out"/cpack/*.ddeb "$out/" && rm -rf "$out/cpack"

echo "== release: Windows zip"
win=$out/midsplit-$version-windows debug=$out/midsplit-$version-windows-debug
mkdir -p "$win" "$debug"
cp build/win32/bin/dsp_midsplit.dll "$win/"
cp build/win32/bin/dsp_midsplit.dll.debug "$debug/"
cp -r build/win64/vst3/midsplit.vst3 "$win/"
cp build/win64/clap/midsplit.clap "$win/"
for binary in "$win"/midsplit.vst3/Contents/x86_64-win/midsplit.vst3 "$win/midsplit.clap"; do
  name=$(basename "$binary")
  [ "$name" = midsplit.vst3 ] && name=midsplit.vst3.dll
  x86_64-w64-mingw32-objcopy --only-keep-debug "$binary" "$debug/$name.debug"
  x86_64-w64-mingw32-strip --strip-all "$binary"
  x86_64-w64-mingw32-objcopy --add-gnu-debuglink="$debug/$name.debug" "$binary"
done
sed "s/@VERSION@/$version/g" packaging/README-windows.txt | sed 's/$/\r/' > "$win/README.txt"
sed 's/$/\r/' LICENSE > "$win/LICENSE.txt"
cp THIRD-PARTY.md "$win/"
for folder in "$win" "$debug"; do
  find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$out" && find "$(basename "$folder")" | sort | zip -q -X -D -@ "$(basename "$folder").zip")
  rm -rf "$folder"
done

if git rev-parse --verify -q HEAD > /dev/null 2>&1; then
  echo "== release: source tarball"
  git archive --format=tar --prefix="midsplit-$version/" HEAD | gzip -9 -n > "$out/midsplit-$version.tar.gz"
  [ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "   (the tarball is HEAD's: the working tree has changes not in it)"
else
  echo "== release: no git repository here, so no source tarball"
fi

(cd "$out" && sha256sum -- *.deb *.ddeb *.zip *.tar.gz > SHA256SUMS 2> /dev/null || sha256sum -- *.deb *.ddeb *.zip > SHA256SUMS)
echo "== release files in $out:"
(cd "$out" && ls -l -- *.deb *.ddeb *.zip *.tar.gz 2> /dev/null | awk '{ print "   " $5 "\t" $9 }')
