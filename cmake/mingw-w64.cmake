# What both Windows cross builds share, with Debian's mingw-w64 toolchain for
# the processor the including file sets (CMAKE_SYSTEM_PROCESSOR: i686 or
# x86_64). The posix threading flavour, so that std::thread and std::mutex
# exist for the tests; winpthread is linked statically like libgcc and
# libstdc++ (CMakeLists.txt), so the binaries import only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(mingw_triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
