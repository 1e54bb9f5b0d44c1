# Cross build of the 64-bit Windows DAW plug-ins (VST3, CLAP) and their test
# host (the binaries import only KERNEL32 and msvcrt).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Test executables run under 64-bit wine with a private prefix in the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR env;MIDSPLIT_WINEARCH=win64;${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
