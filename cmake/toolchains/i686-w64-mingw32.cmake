# 32-bit Windows console programs, built with Debian's MinGW-w64 cross compiler
# (package g++-mingw-w64-i686) and run under Wine when it is installed on an x86 machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(DISTANCE_TARGET_TRIPLE i686-w64-mingw32)

# The posix-threads variant: the win32 one lacks std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER ${DISTANCE_TARGET_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DISTANCE_TARGET_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DISTANCE_TARGET_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DISTANCE_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The C++ runtime goes into each program, so that it runs on a Windows with nothing installed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs a 32-bit x86 program on an x86 machine alone.
if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
  find_program(WINE_PROGRAM wine)
endif()
if(WINE_PROGRAM)
  # Wine's prefix stays inside the build folder, its chatter off and its add-on installers away.
  set(DISTANCE_WINE_ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
                                WINEDLLOVERRIDES=mscoree,mshtml=)
  set(CMAKE_CROSSCOMPILING_EMULATOR env ${DISTANCE_WINE_ENVIRONMENT} ${WINE_PROGRAM})
endif()
