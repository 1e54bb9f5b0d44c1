#!/bin/bash
# The Debian package as a user gets it: cpack makes it from the build, lintian
# finds nothing to object to, and unpacked (dpkg -x, so the machine's own
# folders stay untouched) every face is in its standard folder and found by
# its hosts there: midsplit and its plug-in, lv2ls and lv2info, analyseplugin,
# Ardour's VST3 scanner and a CLAP host's search.
# usage: package_check.sh BUILD_DIR CLAP_FIND VERSION SCRATCH
set -euo pipefail
build=$1 clap_find=$2 version=$3 scratch=$4
fail() { echo "package check: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch/home"
export HOME=$scratch/home

cpack -G DEB --config "$build/CPackConfig.cmake" \
  -B "$scratch/packages" > "$scratch/cpack.log" 2>&1 || { tail -20 "$scratch/cpack.log"; fail "cpack failed"; }
deb=$scratch/packages/midsplit_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"
[ -f "${deb%/*}/midsplit-dbgsym_${version}_$(dpkg --print-architecture).ddeb" ] || fail "no debug symbols package"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is $(dpkg-deb -f "$deb" Version)"
command -v lintian > /dev/null || fail "lintian is missing: run scripts/setup.sh"
status=0
lintian --fail-on error,warning "$deb" "${deb%/*}"/*.ddeb > "$scratch/lintian.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "lintian objects to the packages: $(grep -v 'root privileges' "$scratch/lintian.log")"

root=$scratch/root
dpkg -x "$deb" "$root"
for file in usr/bin/midsplit usr/lib/midsplit/dsp_midsplit.so usr/share/man/man1/midsplit.1.gz \
  usr/share/bash-completion/completions/midsplit usr/share/doc/midsplit/copyright \
  usr/lib/ladspa/midsplit.so usr/lib/lv2/midsplit.lv2/manifest.ttl usr/lib/lv2/midsplit.lv2/midsplit.so \
  usr/lib/vst3/midsplit.vst3/Contents/$(uname -m)-linux/midsplit.so usr/lib/vst3/midsplit.vst3/Contents/Resources/moduleinfo.json \
  usr/lib/clap/midsplit.clap; do
  [ -f "$root/$file" ] || fail "/$file is not in the package"
done
# Shipped stripped, their debug information in the -dbgsym package.
for file in usr/bin/midsplit usr/lib/ladspa/midsplit.so usr/lib/clap/midsplit.clap; do
  sections=$(readelf -S "$root/$file")
  [[ $sections != *.debug_info* ]] || fail "/$file has debug information"
done

# The tool finds its plug-in beside it (../lib/midsplit) and names the version.
[ "$("$root/usr/bin/midsplit" --version | head -1)" = "midsplit $version" ] || fail "midsplit --version"
listing=$("$root/usr/bin/midsplit" --list) || fail "midsplit --list failed"
[[ $listing == *"$root/usr/bin/../lib/midsplit/dsp_midsplit.so)"* ]] || fail "midsplit --list: $listing"
manual=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/midsplit.1.gz" 2> /dev/null) || fail "man cannot read the manual page"
[[ $manual == *--center* ]] || fail "the manual page has no --center"
completions=$(bash -c '. "$1"; PATH=$2:$PATH; COMP_WORDS=(midsplit --ver); COMP_CWORD=1; _midsplit; echo "${COMPREPLY[*]}"' \
  _ "$root/usr/share/bash-completion/completions/midsplit" "$root/usr/bin")
[ "$completions" = "--version" ] || fail "bash completion of --ver gave '$completions'"

# LV2 and LADSPA hosts.
plugins=$(LV2_PATH=$root/usr/lib/lv2 lv2ls)
[[ $'\n'$plugins$'\n' == *$'\n'urn:midsplit:center$'\n'* ]] || fail "lv2ls does not list urn:midsplit:center: $plugins"
info=$(LV2_PATH=$root/usr/lib/lv2 lv2info urn:midsplit:upmix-5.1) || fail "lv2info urn:midsplit:upmix-5.1 failed"
[[ $info == *"Bundle:"*"$root/usr/lib/lv2/midsplit.lv2/"* ]] || fail "lv2info does not find the upmix in the package"
analyseplugin "$root/usr/lib/ladspa/midsplit.so" > "$scratch/ladspa.txt" || fail "analyseplugin failed"
grep -q 'Label: "midsplit_center"' "$scratch/ladspa.txt" || fail "analyseplugin: no midsplit_center"
grep -q 'Copyright: "MIT"' "$scratch/ladspa.txt" || fail "analyseplugin: no licence"

# VST3: Ardour's scanner loads the bundle and records its name, vendor and version.
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ -x "$scanner" ]; then
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "$scanner" -q "$root/usr/lib/vst3/midsplit.vst3" \
    > "$scratch/scan.log" 2>&1 || fail "Ardour's VST3 scanner failed: $(tail -3 "$scratch/scan.log")"
  grep -h -o '<VST3Info [^>]*' "$HOME"/.cache/ardour*/vst/*.v3i > "$scratch/vst3.txt" || fail "no VST3 scan result"
  grep -q 'name="Midsplit" vendor="Midsplit"' "$scratch/vst3.txt" || fail "VST3: $(cat "$scratch/vst3.txt")"
  grep -q "version=\"$version\"" "$scratch/vst3.txt" || fail "VST3 version: $(cat "$scratch/vst3.txt")"
else
  fail "Ardour's VST3 scanner is missing: run scripts/setup.sh"
fi
# CLAP: a host's search of CLAP_PATH finds the package's plug-in.
CLAP_PATH=$root/usr/lib/clap "$clap_find" > "$scratch/clap.txt" || fail "the CLAP search failed"
grep -q "^$root/usr/lib/clap/midsplit.clap"$'\t'"midsplit.effects"$'\t'"Midsplit"$'\t'"Midsplit"$'\t'"$version"$ \
  "$scratch/clap.txt" || fail "CLAP: $(cat "$scratch/clap.txt")"
rm -rf "$scratch"
echo "package check: midsplit_$version passes lintian and every face is found from its installed folder"
