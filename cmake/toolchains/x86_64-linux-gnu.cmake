# x86-64 Linux programs, built with Debian's cross compiler (package g++-x86-64-linux-gnu) and run
# under qemu-user (package qemu-user-static) when it is installed: the other architecture that
# the test line runs on an arm64 machine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DISTANCE_TARGET_TRIPLE x86_64-linux-gnu)
set(QEMU_NAME x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
