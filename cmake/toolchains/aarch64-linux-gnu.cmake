# 64-bit Arm Linux programs, built with Debian's cross compiler (package g++-aarch64-linux-gnu) and
# run under qemu-user (package qemu-user-static) when it is installed.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DISTANCE_TARGET_TRIPLE aarch64-linux-gnu)
set(QEMU_NAME aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
