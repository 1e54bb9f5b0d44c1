#!/bin/bash
# The DAW plug-ins' install lines of the README and docs/daw.md, run as they
# are written on a fresh account (no ~/.vst3, no ~/.clap), and the install
# rules: the account's component into ~ and the whole build into a prefix,
# stripped. Each time the CLAP host's search and Ardour's VST3 scanner find
# the plug-ins where they were put.
# usage: home_install_check.sh SOURCE_DIR BUILD_DIR CLAP_FIND SCRATCH
set -euo pipefail
source_dir=$1 build=$2 clap_find=$3 scratch=$4
fail() { echo "home install check: $*" >&2; exit 1; }
arch=$(uname -m)
rm -rf "$scratch" && mkdir -p "$scratch/work/build"
# The lines name build/native: a folder where that is this build.
ln -s "$build" "$scratch/work/build/native"

found_in() {  # found_in <vst3 folder> <clap folder>: both plug-ins load from there
  local vst3=$1/midsplit.vst3 clap=$2/midsplit.clap
  [ -f "$vst3/Contents/$arch-linux/midsplit.so" ] || fail "no $vst3/Contents/$arch-linux/midsplit.so"
  [ -f "$vst3/Contents/Resources/moduleinfo.json" ] || fail "no $vst3/Contents/Resources/moduleinfo.json"
  [ -f "$clap" ] || fail "no $clap"
  local listed
  listed=$(CLAP_PATH=$2 "$clap_find") || fail "the CLAP search of $2 failed"
  [[ $listed == *"$clap"$'\t'midsplit.effects* ]] || fail "the CLAP search of $2 gave: $listed"
  if [ -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -q "$vst3" \
      > "$scratch/scan.log" 2>&1 || fail "Ardour's scanner does not load $vst3: $(tail -3 "$scratch/scan.log")"
  fi
}

# The fenced blocks that copy into ~/.vst3, but for the build's lines.
n=0
for page in README.md docs/daw.md; do
  lines=$(awk '/^```/ { if (inside && block ~ /~\/\.vst3/) printf "%s", block; inside = !inside; block = ""; next }
               inside && !/^cmake --(preset|build)/ { block = block $0 "\n" }' "$source_dir/$page")
  [ -n "$lines" ] || fail "$page has no line installing into ~/.vst3"
  n=$((n + 1))
  home=$scratch/home$n
  mkdir -p "$home"
  (cd "$scratch/work" && HOME=$home bash -euo pipefail -c "$lines") || fail "$page's lines failed: $lines"
  HOME=$home found_in "$home/.vst3" "$home/.clap"
done

# cmake --install: the account's component, and the whole build into a prefix.
home=$scratch/home-install
cmake --install "$build" --component daw-home --prefix "$home" --strip > /dev/null || fail "the daw-home install failed"
HOME=$home found_in "$home/.vst3" "$home/.clap"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" --strip > /dev/null || fail "cmake --install failed"
HOME=$scratch/home-install found_in "$prefix/lib/vst3" "$prefix/lib/clap"
for file in lib/vst3/midsplit.vst3/Contents/$arch-linux/midsplit.so lib/clap/midsplit.clap bin/midsplit; do
  sections=$(readelf -S "$prefix/$file")
  [[ $sections != *.debug_info* ]] || fail "--strip left debug information in $file"
done
rm -rf "$scratch"
echo "home install check: the documented lines and the install rules put both DAW plug-ins in place"
