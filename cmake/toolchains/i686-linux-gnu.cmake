# 32-bit x86 Linux programs, built with Debian's cross compiler (package g++-i686-linux-gnu) and run
# under qemu-user (package qemu-user-static) when it is installed.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DISTANCE_TARGET_TRIPLE i686-linux-gnu)
set(QEMU_NAME i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
