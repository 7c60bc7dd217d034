# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which
# std::thread and std::mutex need). Executables link libstdc++ and libgcc statically, so they
# import only the system's own DLLs. cmake/TvrlWindows.cmake sets up the rest (tests under Wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TVRL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TVRL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVRL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TVRL_MINGW_PREFIX}-windres)

# Libraries and headers come from the cross sysroot only; programs (the embedder, objdump) from
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TVRL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
