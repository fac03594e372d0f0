# 32-bit Arm Linux with software floating point (armel) programs, built with Debian's cross compiler
# (package g++-arm-linux-gnueabi) and run under qemu-user (package qemu-user-static) when it is
# installed.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(DISTANCE_TARGET_TRIPLE arm-linux-gnueabi)
set(QEMU_NAME arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
