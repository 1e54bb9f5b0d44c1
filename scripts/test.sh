#!/bin/bash
# Builds everything and runs every test: native, under the sanitizers, the
# Python module and its Dask catalog runs (scripts/python_test.sh), the
# ARM64 build's subset under qemu-user (scripts/aarch64_test.sh), the
# Windows DLL and test executables under 32-bit wine (with a virtual X display
# for the About box), and the 64-bit Windows VST3 and CLAP plug-ins under
# 64-bit wine. Installs what it needs first (see setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/stage.sh
. scripts/stage.sh
echo "== all tests: about 25 minutes on 2 cores, build/ takes 3.5 GB; logs in build/*.log"
bash scripts/setup.sh

jobs=$(nproc)
run() {  # run <preset> [wrapper...]
  local preset=$1; shift
  echo "== test $preset"
  "$@" ctest --preset "$preset" -j "$jobs"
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

bash scripts/build.sh native native-asan native-tsan fuzz win32 aarch64 win64
run native
bash scripts/python_test.sh
bash scripts/web_test.sh
bash scripts/aarch64_test.sh
UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 run native-asan
run native-tsan
memcheck unit_tests host_tests
fuzz host_calls_fuzzer 20 build/fuzz/corpus tests/fuzz/corpus
fuzz sound_input_fuzzer 10 build/fuzz/sound_corpus tests/fuzz/sound_corpus
fuzz made_with_fuzzer 5 build/fuzz/made_with_corpus tests/fuzz/made_with_corpus
fuzz stream_queue_fuzzer 5 build/fuzz/stream_corpus tests/fuzz/stream_corpus
fuzz daw_fuzzer 10 build/fuzz/daw_corpus tests/fuzz/daw_corpus
run win32 xvfb-run -a -s "-screen 0 1024x768x24"
run win64  # the VST3 and CLAP plug-ins in their hosts under 64-bit wine
# The release files from these builds, made twice: the same bytes, the right contents.
stage "release files (scripts/release.sh twice)" build/release-check.log bash tests/release/release_files_check.sh
echo "== all tests passed"
