# 32-bit little-endian MIPS Linux programs, built with Debian's cross compiler (package g++-mipsel-
# linux-gnu) and run under qemu-user (package qemu-user-static) when it is installed.
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(DISTANCE_TARGET_TRIPLE mipsel-linux-gnu)
set(QEMU_NAME mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
