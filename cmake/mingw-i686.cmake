# Cross build of the 32-bit Windows plug-in (the DLL imports only KERNEL32,
# USER32 and msvcrt).
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Test executables run under 32-bit wine with a private prefix in the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
