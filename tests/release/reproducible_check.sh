#!/bin/bash
# Two builds of the same sources in different folders give the same bytes:
# a second, clean build of what ships (configured as the build under test,
# in another folder) is compared file by file with it, and on Linux the
# Debian packages made from each.
# usage: reproducible_check.sh SOURCE_DIR BUILD_DIR SCRATCH TARGETS FILES [CMAKE ARGUMENTS...]
#   TARGETS and FILES are ';'-separated: the targets to build, the files to
#   compare (relative to each build folder); "package" in TARGETS compares the packages too.
set -euo pipefail
source_dir=$1 build=$2 scratch=$3 targets=$4 files=$5
shift 5
fail() { echo "reproducible check: $*" >&2; exit 1; }
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
rm -rf "$scratch" && mkdir -p "$scratch"
second=$scratch/second-build
IFS=';' read -r -a target_list <<< "$targets"
IFS=';' read -r -a file_list <<< "$files"
# The packages need all of the second build (cpack installs it).
build_targets=()
for target in "${target_list[@]}"; do [ "$target" = package ] || build_targets+=("$target"); done
[[ ";$targets;" != *";package;"* ]] || build_targets=()

cmake -S "$source_dir" -B "$second" -DMIDSPLIT_TESTS=OFF -DMIDSPLIT_PYTHON=OFF "$@" > "$scratch/configure.log" 2>&1 ||
  { tail -20 "$scratch/configure.log"; fail "the second build's configure failed"; }
cmake --build "$second" -j "$jobs" ${build_targets[@]+--target "${build_targets[@]}"} > "$scratch/build.log" 2>&1 ||
  { tail -20 "$scratch/build.log"; fail "the second build failed"; }
differ=0
for file in "${file_list[@]}"; do
  [ -f "$build/$file" ] || fail "no $build/$file"
  cmp -s "$build/$file" "$second/$file" || { echo "differs: $file" >&2; differ=1; }
done

if [[ ";$targets;" == *";package;"* ]]; then
  # The same staging folder for both: the debug package lists nothing of it, but cpack works there.
  for tree in "$build" "$second"; do
    rm -rf "$scratch/cpack"
    cpack -G DEB --config "$tree/CPackConfig.cmake" -B "$scratch/cpack" > "$scratch/cpack.log" 2>&1 ||
      { tail -20 "$scratch/cpack.log"; fail "cpack failed in $tree"; }
    mkdir -p "$scratch/packages-$(basename "$tree")"
    mv "$scratch"/cpack/*.deb "$scratch"/cpack/*.ddeb "$scratch/packages-$(basename "$tree")/"
  done
  for package in "$scratch/packages-$(basename "$build")"/*; do
    other=$scratch/packages-second-build/$(basename "$package")
    cmp -s "$package" "$other" || { echo "differs: $(basename "$package")" >&2; differ=1; }
    file_list+=("$(basename "$package")")
  done
fi
[ "$differ" -eq 0 ] || fail "the second build differs (its tree: $second; was $build built from these sources?)"
rm -rf "$scratch"
echo "reproducible check: ${#file_list[@]} files the same bytes from two builds: ${file_list[*]}"
