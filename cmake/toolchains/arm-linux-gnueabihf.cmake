# 32-bit Arm Linux with hardware floating point (armhf) programs, built with Debian's cross compiler
# (package g++-arm-linux-gnueabihf) and run under qemu-user (package qemu-user-static) when it is
# installed.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(DISTANCE_TARGET_TRIPLE arm-linux-gnueabihf)
set(QEMU_NAME arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
