#!/bin/bash
# Builds everything and runs every test: native, under the sanitizers, the
# Python module and its Dask catalog runs (scripts/python_test.sh), the
# ARM64 build's subset under qemu-user (scripts/aarch64_test.sh), the
# Windows DLL and test executables under 32-bit wine (with a virtual X display
# for the About box), and the 64-bit Windows VST3 and CLAP plug-ins under
# 64-bit wine. Installs what it needs first (see setup.sh).
#
# With face names, only those faces' tests (and the builds they need; the
# native build always): bash scripts/test.sh python web. The names are the
# CTest labels of the native tests (engine player ladspa_lv2 daw tool live
# release: ctest -L), the scripts' python web aarch64, the Windows builds'
# win32 win64, and sanitizers and fuzz. No name: everything, as CI runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/stage.sh
. scripts/stage.sh
native_labels=(engine player ladspa_lv2 daw tool live release)
known=" ${native_labels[*]} python web aarch64 win32 win64 sanitizers fuzz "
faces=("$@")
for face in "${faces[@]}"; do
  [[ "$known" == *" $face "* ]] || { echo "test.sh: no face '$face' (faces:$known)" >&2; exit 2; }
done
wants() {  # wants <face>: asked for, or everything
  local face
  [ ${#faces[@]} -eq 0 ] && return 0
  for face in "${faces[@]}"; do [ "$face" = "$1" ] && return 0; done
  return 1
}
if [ ${#faces[@]} -eq 0 ]; then
  echo "== all tests: about 25 minutes on 2 cores, build/ takes 4 GB; logs in build/*.log"
else
  echo "== the tests of: ${faces[*]}; logs in build/*.log"
fi
bash scripts/setup.sh

jobs=$(nproc)
run() {  # run <preset> [wrapper...] [-- ctest options...]
  local preset=$1 wrapper=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do wrapper+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  echo "== test $preset"
  "${wrapper[@]}" ctest --preset "$preset" -j "$jobs" "$@"
}

# Valgrind's memcheck on the native unit and host tests: no invalid access,
# no uninitialised value used, no block definitely lost. The tests' own
# operator new replacements are left in place (nouserintercepts).
memcheck() {  # memcheck <test binary...>
  local test
  for test in "$@"; do
    MIDSPLIT_PLUGIN="$PWD/build/native/bin/dsp_midsplit.so" stage "valgrind memcheck $test" \
      "build/memcheck-$test.log" valgrind -q --error-exitcode=1 --leak-check=full \
      --errors-for-leak-kinds=definite --soname-synonyms=somalloc=nouserintercepts \
      "build/native/bin/$test" --gtest_brief=1
  done
}
# A short bounded libFuzzer run from the committed seeds (tests/fuzz/README.md
# tells how to run them longer); new inputs collect in the corpus folder.
fuzz() {  # fuzz <target> <seconds> <corpus folder> <seed folder>
  local target=$1 seconds=$2 corpus=$3 seeds=$4
  mkdir -p "$corpus"
  LSAN_OPTIONS="suppressions=$PWD/tests/support/codec_leaks.supp" stage "fuzz $target, $seconds s" \
    "build/fuzz-$target.log" "build/fuzz/bin/$target" -max_total_time="$seconds" -timeout=60 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/ "$corpus" "$seeds"
  grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^#[0-9]+[[:space:]]+DONE' "build/fuzz-$target.log"
}

presets=(native)
wants sanitizers && presets+=(native-asan native-tsan)
wants fuzz && presets+=(fuzz)
wants win32 && presets+=(win32)
wants aarch64 && presets+=(aarch64)
wants win64 && presets+=(win64)
bash scripts/build.sh "${presets[@]}"
if [ ${#faces[@]} -eq 0 ]; then
  run native
else
  labels=()
  for label in "${native_labels[@]}"; do wants "$label" && labels+=("$label"); done
  if [ ${#labels[@]} -gt 0 ]; then
    pattern=$(IFS='|'; echo "${labels[*]}")
    run native -- -L "^($pattern)\$"
  fi
fi
if wants python; then bash scripts/python_test.sh; fi
if wants web; then bash scripts/web_test.sh; fi
if wants aarch64; then bash scripts/aarch64_test.sh; fi
if wants sanitizers; then
  UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 run native-asan
  run native-tsan
  memcheck unit_tests host_tests
fi
if wants fuzz; then
  fuzz host_calls_fuzzer 20 build/fuzz/corpus tests/fuzz/corpus
  fuzz sound_input_fuzzer 10 build/fuzz/sound_corpus tests/fuzz/sound_corpus
  fuzz made_with_fuzzer 5 build/fuzz/made_with_corpus tests/fuzz/made_with_corpus
  fuzz stream_queue_fuzzer 5 build/fuzz/stream_corpus tests/fuzz/stream_corpus
  fuzz daw_fuzzer 10 build/fuzz/daw_corpus tests/fuzz/daw_corpus
fi
if wants win32; then run win32 xvfb-run -a -s "-screen 0 1024x768x24"; fi
if wants win64; then run win64; fi  # the VST3 and CLAP plug-ins in their hosts under 64-bit wine
if [ ${#faces[@]} -eq 0 ]; then
  # The release files from these builds, made twice: the same bytes, the right contents.
  stage "release files (scripts/release.sh twice)" build/release-check.log bash tests/release/release_files_check.sh
fi
echo "== all tests passed"
