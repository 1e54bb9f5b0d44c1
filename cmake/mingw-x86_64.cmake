# Cross build of the 64-bit Windows DAW plug-ins (VST3, CLAP) and their test
# host with Debian's mingw-w64 toolchain, posix threading flavour; the C and
# C++ runtimes are linked statically (see CMakeLists.txt), so the binaries
# import only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test executables run under 64-bit wine with a private prefix in the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR env;MIDSPLIT_WINEARCH=win64;${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
